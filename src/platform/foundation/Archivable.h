#pragma once
// Archivable: an object that writes itself into a keyed archive and reads itself back.
//
// Every model class that is saved in a project derives from fm::Archivable, is held by
// std::shared_ptr (ArchivablePtr) and registers a factory under its archive class name,
// so that an archive can recreate nested objects by the name stored beside them:
//
//     class MotionItem : public fm::Archivable {
//         FM_ARCHIVABLE_CLASS(MotionItem)
//     public:
//         void encodeWithCoder(fm::KeyedArchiver& coder) const override;
//         void initWithCoder(fm::KeyedUnarchiver& coder) override;
//     };
//     FM_REGISTER_ARCHIVABLE(MotionItem)
//
// FM_REGISTER_ARCHIVABLE sits in the header, after the class: it defines one inline
// variable whose initialiser registers the class once per program, as soon as any
// translation unit that includes the header is linked in. A registration in a .cpp of
// a static library would be dropped by the linker whenever nothing else in that object
// file is referenced, and the class would then be "unknown" when an archive is read.
//
// Construction for decoding: by default the factory uses the default constructor, so
// the object's defaults are in place before initWithCoder runs (a key missing from the
// archive keeps its default). A class that must start blank when read from an archive
// (fields zero, nothing registered) gives itself a constructor taking fm::ArchiveDecoding;
// the factory then prefers that one.
//
// Threads: the registry may be used from any thread (registration normally happens
// during static initialisation). An Archivable object itself is as thread-safe as its
// class makes it; the coder calls it on the thread that runs the coder.
//
// Ownership: objects are shared (std::shared_ptr). Cycles between objects are kept by
// the archive (see KeyedUnarchiver.h) and then leak unless the model breaks them: the
// archive layer does not decide who owns whom.

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <type_traits>

namespace fm {

class KeyedArchiver;
class KeyedUnarchiver;

// Tag for a constructor that makes an object for decoding without running its
// ordinary initialisation.
struct ArchiveDecoding {
    explicit ArchiveDecoding() = default;
};

class Archivable {
public:
    virtual ~Archivable() = default;

    // The name stored in the archive beside the object's keys; the registry must know it.
    virtual QString archiveClassName() const = 0;

    // Writes the object's keys into the coder's current object.
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;

    // Reads the object's keys back. Runs after the object has been registered in the
    // unarchiver, so a nested back-reference to this object resolves to this pointer.
    // Must not throw; a value it cannot accept is reported with coder.recordError().
    virtual void initWithCoder(KeyedUnarchiver& coder) = 0;
};

using ArchivablePtr = std::shared_ptr<Archivable>;

// Factories by archive class name.
class ArchiveRegistry {
public:
    using Factory = std::function<ArchivablePtr()>;

    // Registers (or replaces) a factory. Returns true so that it can initialise a variable.
    static bool registerFactory(const QString& className, Factory factory);

    template <class T> static bool registerClass(const QString& className)
    {
        static_assert(std::is_base_of_v<Archivable, T>, "only Archivable classes can be registered");
        return registerFactory(className, []() -> ArchivablePtr {
            if constexpr (std::is_constructible_v<T, ArchiveDecoding>) {
                return std::make_shared<T>(ArchiveDecoding {});
            } else {
                return std::make_shared<T>();
            }
        });
    }

    static bool isRegistered(const QString& className);

    // A new object of the class, or nullptr when the name is unknown or the factory failed.
    static ArchivablePtr create(const QString& className);

    static QStringList registeredClassNames();
};

} // namespace fm

Q_DECLARE_METATYPE(fm::ArchivablePtr)

// Inside the class body: the archive class name is the C++ class name.
#define FM_ARCHIVABLE_CLASS(ClassName)                                                                       \
public:                                                                                                      \
    static QString staticArchiveClassName()                                                                  \
    {                                                                                                        \
        return QStringLiteral(#ClassName);                                                                   \
    }                                                                                                        \
    QString archiveClassName() const override                                                                \
    {                                                                                                        \
        return staticArchiveClassName();                                                                     \
    }                                                                                                        \
                                                                                                             \
private:

// After the class, at namespace scope in its header.
#define FM_REGISTER_ARCHIVABLE(ClassName)                                                                    \
    inline const bool fmArchiveRegistered_##ClassName                                                        \
        = ::fm::ArchiveRegistry::registerClass<ClassName>(ClassName::staticArchiveClassName());
