#pragma once
// What the pump-controller tests share: where the simulated and the incomplete libraries are, and
// a fresh simulated station per test (its own state folder, the binding pointed at the simulators).

#include "fuel/uFuncoesKerbavin.h"
#include "fuel/uFuncoesPosto.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifndef TIVENCO_COMPANYTEC_SIM
#error "TIVENCO_COMPANYTEC_SIM is defined by sim/pumps/CMakeLists.txt for the fuel test programs"
#endif

namespace bombasteste {

inline QString CompanytecSim()
{
    return QStringLiteral(TIVENCO_COMPANYTEC_SIM);
}
inline QString ControlTechSim()
{
    return QStringLiteral(TIVENCO_CONTROLTECH_SIM);
}
inline QString CompanytecIncompleta()
{
    return QStringLiteral(TIVENCO_COMPANYTEC_INCOMPLETA);
}
inline QString ControlTechIncompleta()
{
    return QStringLiteral(TIVENCO_CONTROLTECH_INCOMPLETA);
}

inline void Descarregar()
{
    uFuncoesPosto::DescarregaBiblioteca();
    uFuncoesKerbavin::DescarregaBiblioteca();
}

// A fresh station: the state folder lives as long as the object.
class Estacao {
public:
    Estacao()
    {
        qputenv("TIVENCO_PUMPSIM_DIR", FPasta.path().toUtf8());
        qputenv("TIVENCO_COMPANYTEC_LIB", CompanytecSim().toUtf8());
        qputenv("TIVENCO_CONTROLTECH_LIB", ControlTechSim().toUtf8());
        Descarregar();
    }
    ~Estacao()
    {
        Descarregar();
        qunsetenv("TIVENCO_PUMPSIM_DIR");
        qunsetenv("TIVENCO_COMPANYTEC_LIB");
        qunsetenv("TIVENCO_CONTROLTECH_LIB");
    }
    Estacao(const Estacao&) = delete;
    Estacao& operator=(const Estacao&) = delete;

    QString Pasta() const { return FPasta.path(); }
    // Points the simulators at this station again (after a test moved them elsewhere).
    void Usar() const { qputenv("TIVENCO_PUMPSIM_DIR", FPasta.path().toUtf8()); }

    // controlador: "companytec" or "controltech".
    void Escrever(const char* controlador, const char* arquivo, const QByteArray& conteudo) const
    {
        QDir().mkpath(Caminho(controlador, ""));
        QFile f(Caminho(controlador, arquivo));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(conteudo);
    }
    QByteArray Ler(const char* controlador, const char* arquivo) const
    {
        QFile f(Caminho(controlador, arquivo));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // The call log's lines.
    QStringList Chamadas(const char* controlador) const
    {
        return QString::fromUtf8(Ler(controlador, "chamadas.log")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void LimparChamadas(const char* controlador) const { QFile::remove(Caminho(controlador, "chamadas.log")); }

private:
    QString Caminho(const char* controlador, const char* arquivo) const
    {
        return FPasta.path() + QLatin1Char('/') + QLatin1String(controlador) + QLatin1Char('/')
            + QLatin1String(arquivo);
    }
    QTemporaryDir FPasta;
};

} // namespace bombasteste
