#pragma once
// ResourcePaths: where the application's resources lie (the template catalogue
// "Template/...", the sample pictures "Preview0.jpg" and "TransitionImageA.png", the
// motion lists "StandardKenBurns.plist"), found at run time the same way from a build
// tree, an installed tree and a test:
//
//   1. $FENMOOR_RESOURCE_DIR, when set (tests point it at a folder of their own);
//   2. <folder of the executable>/../share/fenmoor (an installed tree);
//   3. the source tree's resources folder, compiled in (a build tree).
//
// The first folder that exists wins; an environment variable naming a missing folder is
// still taken, so a test never falls back to the real resources by mistake.
//
// Threads: plain functions of the environment and the file system; any thread.

#include <QString>
#include <QStringList>

namespace fm {

class ResourcePaths {
public:
    // The resource folder, or an empty string when none of the candidates exists.
    static QString resourceDirectory();
    // The candidates in the order they are tried.
    static QStringList candidates();
    // The path of a resource file ("StandardKenBurns" of type "plist"), or an empty
    // string when the file does not exist. An empty type means the name is complete.
    static QString pathForResource(const QString& name, const QString& type = {});
};

} // namespace fm
