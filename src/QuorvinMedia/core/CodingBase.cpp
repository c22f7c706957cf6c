/*
 * Saves, restores and duplicates an object by walking the key list its class supplies and moving
 * each value through the valueForKey and setValueForKey pair. Encoding and decoding share that one
 * list, so a key left out of it is neither written, read nor copied. The file methods wrap the
 * same walk around an in-memory archive: writing encodes everything before the disk is touched,
 * and reading parses the whole file before the first property changes. Failures there end as a log
 * line and a false result.
 */
#include "QuorvinMedia/core/CodingBase.h"

#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>

namespace {

void logFailure(const char* operation, const QString& path, const QString& reason)
{
    qWarning().noquote()
        << QStringLiteral("CodingBase %1 %2: %3").arg(QLatin1String(operation), path, reason);
}

// Runs a file operation so that no exception leaves it: one escaping is logged and
// counts as a failure.
template <class F> bool withoutExceptions(const char* operation, const QString& path, F&& f)
{
    try {
        return f();
    } catch (const std::exception& e) {
        logFailure(operation, path, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logFailure(operation, path, QStringLiteral("unknown exception"));
    }
    // Reached only after one of the handlers above has logged; a normal run returns the
    // operation's own result from inside the try.
    return false;
}

// A value of another type than the property keeps the property's value, as for a missing
// key, rather than fail the whole archive.
void setDecodedValue(CodingBase& object, const QString& key, const QVariant& value)
{
    // A refused value is only logged here and sets no error on the coder, so the walk goes on with
    // the next key and the refusal alone does not make a load return false.
    if (!object.setValueForKey(key, value)) {
        qWarning().noquote() << QStringLiteral("CodingBase %1: key \"%2\" does not take a value of type %3")
                                    .arg(object.archiveClassName(), key, QLatin1String(value.typeName()));
    }
}

} // namespace

CodingBase::~CodingBase() = default;

QStringList CodingBase::allCoderKeys() const
{
    return {};
}

QVariant CodingBase::valueForKey(const QString&) const
{
    return {};
}

bool CodingBase::setValueForKey(const QString&, const QVariant&)
{
    return false;
}

void CodingBase::encoder(fm::KeyedArchiver& coder, const QString& key) const
{
    coder.encodeValue(key, valueForKey(key));
}

void CodingBase::decoder(fm::KeyedUnarchiver& coder, const QString& key)
{
    // Without this check, whatever decodeValue gives for an absent key would go to the setter and
    // could replace the default.
    if (!coder.containsValueForKey(key)) {
        return;
    }
    setDecodedValue(*this, key, coder.decodeValue(key));
}

void CodingBase::ownedValueDecoder(fm::KeyedUnarchiver& coder, const QString& key)
{
    if (!coder.containsValueForKey(key)) {
        return;
    }
    bool refersBack = false;
    const QVariant value = coder.decodeValue(key, &refersBack);
    if (refersBack) {
        qWarning().noquote() << QStringLiteral("CodingBase %1: key \"%2\" leads back to the object or one "
                                               "that holds it; left out")
                                    .arg(archiveClassName(), key);
        return;
    }
    setDecodedValue(*this, key, value);
}

bool CodingBase::ownsAnyObjectForKey(const QString&) const
{
    return false;
}

void CodingBase::copyTo(CodingBase& target, const QString& key) const
{
    // The setter's result is ignored: a key the target refuses keeps the target's own value, and
    // copy() carries on.
    target.setValueForKey(key, valueForKey(key));
}

void CodingBase::encodeWithCoder(fm::KeyedArchiver& coder) const
{
    for (const QString& key : allCoderKeys()) {
        encoder(coder, key);
    }
}

void CodingBase::initWithCoder(fm::KeyedUnarchiver& coder)
{
    for (const QString& key : allCoderKeys()) {
        if (ownsAnyObjectForKey(key)) {
            ownedValueDecoder(coder, key);
        } else {
            decoder(coder, key);
        }
    }
}

std::shared_ptr<CodingBase> CodingBase::newInstance() const
{
    // The cast gives null when the registry's object is not a CodingBase, which copy() passes on
    // as nullptr.
    return std::dynamic_pointer_cast<CodingBase>(fm::ArchiveRegistry::create(archiveClassName()));
}

std::shared_ptr<CodingBase> CodingBase::copy() const
{
    std::shared_ptr<CodingBase> target = newInstance();
    if (!target) {
        return nullptr;
    }
    for (const QString& key : allCoderKeys()) {
        copyTo(*target, key);
    }
    return target;
}

bool CodingBase::writeToFile(const QString& path, bool /*atomically*/) const
{
    return withoutExceptions("write", path, [&] {
        fm::KeyedArchiver coder;
        // The keys go to the archive's top level: the file has no root object.
        encodeWithCoder(coder);
        const QByteArray data = coder.finishEncoding();
        // Checked before the folder is made, so a failed encoding leaves no new directory behind.
        if (coder.hasError()) {
            logFailure("encode", path, coder.errorString());
            return false;
        }
        const QString folder = QFileInfo(path).absolutePath();
        if (!QDir().mkpath(folder)) {
            logFailure("create folder", path, folder);
            return false;
        }
        QSaveFile file(path);
        // The order matters: commit runs only once the file is open and every byte was accepted.
        // If 60 of 100 bytes are taken, the sizes differ, commit is skipped and QSaveFile discards
        // its temporary file when destroyed.
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
            logFailure("write", path, file.errorString());
            return false;
        }
        return true;
    });
}

bool CodingBase::loadWithContentsOfFile(const QString& path)
{
    return withoutExceptions("read", path, [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            logFailure("open", path, file.errorString());
            return false;
        }
        QString error;
        std::unique_ptr<fm::KeyedUnarchiver> coder = fm::KeyedUnarchiver::fromData(file.readAll(), &error);
        if (!coder) {
            logFailure("read", path, error);
            return false;
        }
        initWithCoder(*coder);
        // The error is looked at only after the whole key list has been walked, so keys after a
        // faulty one are still tried.
        if (coder->hasError()) {
            logFailure("decode", path, coder->errorString());
            return false;
        }
        return true;
    });
}
