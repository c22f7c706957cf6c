#pragma once
// Archive helpers for the model tests: a whole round trip through the keyed archiver,
// reading an object from hand-written keys (to test missing and old keys), and the keys
// an object writes.

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace modeltest {

// Archives the object as the root of an archive and reads it back.
template <class T> std::shared_ptr<T> roundTrip(const std::shared_ptr<T>& object)
{
    QString error;
    const QByteArray data = fm::KeyedArchiver::archivedDataWithRootObject(object, &error);
    EXPECT_FALSE(data.isEmpty()) << error.toStdString();
    auto read = std::dynamic_pointer_cast<T>(fm::KeyedUnarchiver::unarchiveRootObject(data, &error));
    EXPECT_NE(read, nullptr) << error.toStdString();
    EXPECT_NE(read, object);
    return read;
}

// An object of class T made the way the unarchiver makes it (its registered factory)
// and read from exactly the keys `write` puts into the archive.
template <class T> std::shared_ptr<T> readFromKeys(const std::function<void(fm::KeyedArchiver&)>& write)
{
    fm::KeyedArchiver archiver;
    write(archiver);
    const QByteArray data = archiver.finishEncoding();
    auto unarchiver = fm::KeyedUnarchiver::fromData(data);
    EXPECT_NE(unarchiver, nullptr);
    auto object = std::dynamic_pointer_cast<T>(fm::ArchiveRegistry::create(T::staticArchiveClassName()));
    EXPECT_NE(object, nullptr);
    if (object && unarchiver) {
        object->initWithCoder(*unarchiver);
    }
    return object;
}

// The keys the object writes, opened for reading.
inline std::unique_ptr<fm::KeyedUnarchiver> keysWrittenBy(const fm::Archivable& object)
{
    fm::KeyedArchiver archiver;
    object.encodeWithCoder(archiver);
    return fm::KeyedUnarchiver::fromData(archiver.finishEncoding());
}

} // namespace modeltest
