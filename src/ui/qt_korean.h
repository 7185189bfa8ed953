#pragma once

#include <QString>
#include <QTranslator>

namespace ledora {

// Qt's own texts in Korean (context menus of the edit fields, the buttons of message boxes), from
// qtbase_ko.qm in Qt's translations folder, for as long as this object lives. Whatever the system's
// language: the program speaks Korean only.
class QtKorean {
public:
    QtKorean();
    ~QtKorean();
    QtKorean(const QtKorean&) = delete;
    QtKorean& operator=(const QtKorean&) = delete;

    bool loaded() const { return loaded_; }
    static QString fileName();  // the catalogue's full path

private:
    QTranslator translator_;
    bool loaded_ = false;
};

} // namespace ledora
