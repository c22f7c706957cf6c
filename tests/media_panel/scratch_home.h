#pragma once
// A scratch home for the media browser: HOME and the settings folder lie in a temporary
// folder while it lives, and are put back when it goes.

#include "support/fixtures.h"

#include <QFile>

namespace fmtest {

class ScratchHome : public TempDir {
public:
    ScratchHome()
    {
        environment_.set("HOME", QFile::encodeName(path()));
        environment_.set("XDG_CONFIG_HOME", QFile::encodeName(file(QStringLiteral(".config"))));
    }

private:
    EnvironmentOverride environment_;
};

} // namespace fmtest
