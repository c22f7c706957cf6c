#pragma once
// CompositionParser: turns the JSON of a composition file into a Composition, checking
// every key as it goes so that a typing mistake in a template is an error that names the
// file and the place, never a silently missing animation.
//
// Threads: one parse per object; Composition::load() makes a fresh parser each time.

#include "platform/composition/Composition.h"

#include <QJsonObject>

namespace fm::composition {

class CompositionParser {
public:
    CompositionParser(QString sourceName, QString baseDirectory, int depth);

    std::shared_ptr<const Composition> parse(const QByteArray& json, QString* error);

private:
    bool fail(const QString& where, const QString& message);
    bool checkKeys(const QJsonObject& o, const QString& where, std::initializer_list<const char*> allowed);
    // The value under `key`, or `fallback` when the key is absent.
    bool value(const QJsonObject& o, const char* key, const QString& where, AnimatedValue::Kind kind,
        const AnimatedValue& fallback, AnimatedValue* out);
    bool valueOrUnset(const QJsonObject& o, const char* key, const QString& where, AnimatedValue::Kind kind,
        AnimatedValue* out);

    bool parsePorts(const QJsonValue& json);
    bool parseSlots(const QJsonValue& json);
    bool parseOutputs(const QJsonValue& json);
    bool parseLayers(const QJsonValue& json, const QString& where, bool inRepeat, std::vector<Layer>* out);
    bool parseLayer(const QJsonObject& o, const QString& where, bool inRepeat, Layer* layer);
    bool parseSource(const QJsonObject& o, const QString& where, bool inRepeat, Layer* layer);
    bool parseGeometry(const QJsonObject& o, const QString& where, Layer* layer);
    bool parseMask(const QJsonValue& json, const QString& where, MaskDesc* mask);
    bool parseEffects(const QJsonValue& json, const QString& where, std::vector<EffectDesc>* effects);
    bool parseText(const QJsonValue& json, const QString& where, TextDesc* text);
    bool parseGradient(const QJsonValue& json, const QString& where, GradientDesc* gradient);
    static bool isStaticGradient(const Layer& layer);
    bool parseStringSource(const QJsonValue& json, const QString& where, QString* literal, int* port);

    QString sourceName_;
    QString baseDirectory_;
    int depth_;
    std::shared_ptr<Composition> out_;
    ValueContext context_;
    QHash<QString, int> stringPorts_;
    QHash<QString, int> imagePorts_;
    QHash<QString, int> imageListPorts_;
    QString error_;
};

} // namespace fm::composition
