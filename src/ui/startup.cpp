#include "ui/startup.h"

#include "data/data_module.h"
#include "ui/error_box.h"
#include "ui/main_window.h"
#include "ui/qt_korean.h"

namespace ledora {

int runWindow(int argc, char** argv)
{
    Application app(argc, argv);
    const QtKorean korean;
    TForm1 form;
    Form1 = &form;
    TDataModule2 data;
    DataModule2 = &data;
    form.show();
    const int status = app.exec();
    DataModule2 = nullptr;
    Form1 = nullptr;
    return status;
}

} // namespace ledora
