#pragma once
// VCFileMove: puts a finished export in place. The move never replaces a file that is
// already at the target (the user's own file, or one that the project uses), and never
// loses the result: when a rename cannot cross file systems (the temporary folder on
// another mount than the target), the file is copied under a hidden name beside the
// target, made durable, linked to the target name (which fails rather than replace)
// and only then removed from its old place.
//
// Threads: any thread; no state.
// Failure: false with a reason in *error; the source file is then still where it was
// and nothing is left at the target or beside it.

#include <QString>

class VCFileMove {
public:
    static bool moveItemAtPath(const QString& from, const QString& to, QString* error);

private:
    static bool copyThenLink(const QString& from, const QString& to, QString* error);
};
