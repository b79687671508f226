#pragma once
// TFscNCMs: the NCM codes of the nomenclature the federal foreign-trade portal publishes as JSON
// (a "Nomenclaturas" list whose "Codigo" is dotted: "2106.90.90"). The list is downloaded on the
// first lookup and kept for the rest of the process, so many lookups cost one request.

#include "platform/comp/Component.h"
#include "platform/net/HttpPost.h"
#include "platform/sys/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <vector>

class EFscNCMs : public Exception {
public:
    using Exception::Exception;
};

struct TFscNCM {
    QString CodigoNcm; // digits only
    QString Codigo; // as published, with its dots
    QString DescricaoNcm;
    QString DataInicio, DataFim;
};

// Proxy, CA file and time-out (30 s for the whole download) come from THttpConexao.
class TFscNCMs : public TFscComponent, public THttpConexao {
    Q_OBJECT
public:
    explicit TFscNCMs(TComponent* AOwner = nullptr);
    QString About() const override { return QStringLiteral("FscNCMs"); }

    QString UrlConsulta;

    // The codes of a chapter (its first two digits), in the list's order.
    std::vector<TFscNCM> ObterNCMs(const QString& ACapitulo);
    // True when the code (dots ignored) is in its chapter's list. A failed download or an
    // unreadable list raises EFscNCMs with the reason.
    bool Validar(const QString& ACodigo);

    // The published list read from its bytes; anything else raises EFscNCMs.
    static std::vector<TFscNCM> LerLista(const QByteArray& AJson);

private:
    const std::vector<TFscNCM>& Lista();

    std::vector<TFscNCM> FLista;
    QString FUrlDaLista; // the address the kept list came from
    bool FCarregada = false;
};
