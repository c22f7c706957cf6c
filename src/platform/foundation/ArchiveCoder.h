#pragma once
// ArchiveCoder: what the keyed archiver and unarchiver share: the errors collected
// while coding, and the caller's context for the objects being coded.
//
// Threads: one coder is used by one thread at a time.

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <any>

namespace fm {

class ArchiveCoder {
public:
    virtual ~ArchiveCoder();

    void recordError(const QString& message);
    bool hasError() const;
    QStringList errors() const;
    QString errorString() const; // the errors joined by newlines

    // Caller data for the objects being coded: plain values in userInfo, anything else
    // (a per-save counter object, say) in context.
    QVariantMap& userInfo();
    std::any& context();
    template <class T> T* contextAs() { return std::any_cast<T>(&context()); }

protected:
    ArchiveCoder() = default;
    QStringList& errorList() { return errors_; }

private:
    QStringList errors_;
    QVariantMap userInfo_;
    std::any context_;
};

} // namespace fm
