#pragma once
// AskerConfirmation: a Confirmation put to the person through an fm::Asker, as an alert
// with the buttons "OK" and "Cancel"; "OK" confirms. Without an asker nothing is
// confirmed, so an apply-to-all with no one to ask does nothing.
//
// Threads: GUI thread only. The asker is not owned.

#include "Fenmoor/Source/Control/Asker.h"
#include "Fenmoor/Timeline/Common/EditorServices.h"

class AskerConfirmation : public Confirmation {
public:
    explicit AskerConfirmation(fm::Asker* asker)
        : asker_(asker)
    { }
    bool confirm(const QString& question) override
    {
        return asker_ && asker_->confirm(question, QStringLiteral("OK"), QStringLiteral("Cancel"));
    }

private:
    fm::Asker* asker_;
};
