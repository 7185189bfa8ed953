#pragma once

#include <QDialog>
#include <QString>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace ledora {

// One run as the list shows it.
struct RunRow {
    int number = 0;
    QString started, job, fileName;
    int units = 0, rows = 0, unitsUndone = 0;
    bool undoable = false; // committed units left that no undo took back
};

// The runs of the connected site, newest first; the operator picks one to take back.
class RunListBox : public QDialog {
public:
    RunListBox(const std::vector<RunRow>& runs, const QString& server, QWidget* parent);

    QTreeWidget* list;
    QPushButton* undoButton;

    // The run picked for undo (its journal's file name); empty when none was.
    QString chosen() const { return chosen_; }
    // Picks the run at a row of the list, as the undo button does; false when it has nothing to undo.
    bool choose(int row);

private:
    void updateButton();

    std::vector<RunRow> runs_;
    QString chosen_;
};

} // namespace ledora
