#pragma once
// The shell combo box as the tree and list views see it: the operations they call
// on a linked combo box. The drop-down itself (the path from the root to the
// current folder) derives from this class.

#include <QComboBox>
#include <QString>

#include "platform/shell/ShlObj.h"

class TCustomShellTreeView;
class TCustomShellListView;

class TCustomShellComboBox : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;

    virtual QString Root() const = 0;
    // Takes over a root setting and rebuilds; nothing when the text equals the current
    // one, the letters A to Z compared without regard to case.
    virtual void SetRoot(const QString &root) = 0;
    // Shows the folder of an absolute list; nothing when it shows it already. The
    // caller keeps the list.
    virtual void FollowFolder(PCIDLIST_ABSOLUTE id) = 0;
    // The links back; plain pointers, cleared when the other control is destroyed.
    virtual void SetShellTreeView(TCustomShellTreeView *tree) = 0;
    virtual void SetShellListView(TCustomShellListView *list) = 0;
};
