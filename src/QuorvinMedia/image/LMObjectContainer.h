#pragma once
// LMObjectContainer: a box holding one shared object, so that a block can hand an
// object back to its caller (the movie's thumbnail path keeps its decoded image in one).
//
// Threads: any thread; the object is read and replaced whole under a small lock.
// Ownership: the box holds a reference to the object until it is replaced or the box
// is destroyed.

#include <memory>

#include "platform/foundation/Guarded.h"

template <class T> class LMObjectContainer {
public:
    std::shared_ptr<T> object() const { return object_.get(); }
    void setObject(std::shared_ptr<T> object) { object_.set(std::move(object)); }

private:
    fm::Guarded<std::shared_ptr<T>> object_;
};
