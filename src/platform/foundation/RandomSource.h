#pragma once
// Where the program's random choices draw their numbers (a new block's motion and
// transition). The program draws from Qt's global generator; whoever builds the window
// may hand in another source, and the tests hand in a seeded one, so that a show's
// length and pictures are the same in every run.
//
// Threads: a source is called on the thread that owns it (the GUI thread); a seeded
// source is not for sharing between threads.

#include <QRandomGenerator>

#include <functional>
#include <memory>

namespace fm {

using RandomSource = std::function<quint32()>;

// Qt's global generator: a new sequence in every run.
inline RandomSource systemRandomSource()
{
    return [] { return QRandomGenerator::global()->generate(); };
}

// The numbers of a generator seeded with `seed`: the same sequence in every run.
inline RandomSource seededRandomSource(quint32 seed)
{
    auto generator = std::make_shared<QRandomGenerator>(seed);
    return [generator] { return generator->generate(); };
}

} // namespace fm
