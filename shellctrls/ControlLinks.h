#pragma once
// The link between two shell controls (tree, list, combo box): a plain pointer that is
// forgotten when the other control is destroyed, with the root text and the link back
// passed on to it.

#include <QMetaObject>
#include <QObject>
#include <QString>

// Links `self` to `value` through `field` (nothing when it is linked already): the
// other control takes over `root` and links back through `linkBack`; unlinking tells
// the control linked before. `gone` keeps the destruction notice of the linked one.
template<typename TOther, typename TSelf>
void LinkShellControl(TOther *&field, QMetaObject::Connection &gone, TOther *value, TSelf *self, const QString &root,
                      void (TOther::*linkBack)(TSelf *))
{
    if (value == field)
        return;
    TOther *old = field;
    QObject::disconnect(gone);
    // Linked first: the other control's link back then finds this link in place.
    field = value;
    if (value) {
        gone = QObject::connect(value, &QObject::destroyed, self, [&field, value] {
            if (field == value)
                field = nullptr;
        });
        value->SetRoot(root);
        (value->*linkBack)(self);
    } else if (old) {
        (old->*linkBack)(nullptr);
    }
}
