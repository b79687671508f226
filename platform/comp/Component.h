#pragma once
// The component base of the class library: an owner frees what it owns (the QObject parent).

#include <QObject>
#include <QString>
#include <functional>

class TComponent : public QObject {
    Q_OBJECT
public:
    explicit TComponent(TComponent* AOwner = nullptr) : QObject(AOwner) {}
    ~TComponent() override = default;

    TComponent* Owner() const { return qobject_cast<TComponent*>(parent()); }
    QString Name() const { return objectName(); }
    void SetName(const QString& name) { setObjectName(name); }

    // A sub-component is stored with its owner's properties (Owner.Sub.Property).
    bool IsSubComponent() const { return FSubComponent; }
    void SetSubComponent(bool value) { FSubComponent = value; }

private:
    bool FSubComponent = false;
};

// The common base component of the fiscal component pack.
class TFscComponent : public TComponent {
    Q_OBJECT
public:
    explicit TFscComponent(TComponent* AOwner = nullptr) : TComponent(AOwner) {}

    // The component's version text; writing it changes nothing.
    virtual QString About() const { return QStringLiteral("FscComponent"); }
    void SetAbout(const QString&) {}
};

// The log event of the fiscal components: sees each log line first; setting Tratado keeps the
// component from writing it. Components whose lines are bytes pass them one byte per character
// (Latin-1), so nothing is lost.
using TFscGravarLog = std::function<void(const QString& ALogLine, bool& Tratado)>;
