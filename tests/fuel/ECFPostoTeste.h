#pragma once
// The fuel fixture's station with the virtual fiscal printer installed (kind 0) and its paper
// roll read from where the test began.

#include "app/uModulosDados.h"
#include "core/uDmFsc.h"
#include "platform/comp/FscECF.h"
#include "tests/fuel/EstacaoTeste.h"
#include "tests/support/CheckoutTeste.h"

#include <QFile>

class ECFPostoTeste : public EstacaoTeste {
protected:
    void SetUp() override
    {
        EstacaoTeste::SetUp();
        Executa(QStringLiteral("delete from CONTROLEDOCECF"));
        FFsc.Instala(CriaDmFsc());
        ECF = PreparaECFVirtual(FPasta.filePath(QStringLiteral("ecf")));
        FInicio = Bobina().size();
    }

    void TearDown() override
    {
        FDm.Libera();
        FFsc.Libera();
        EstacaoTeste::TearDown();
    }

    QString Bobina() const
    {
        QFile f(ECF->ArquivoBobina());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // What the reports of the test printed.
    QString Impresso() const { return Bobina().mid(FInicio); }

    // The lines appear one after another on the roll.
    void Contem(const QStringList& linhas) const
    {
        const QString b = Impresso();
        EXPECT_TRUE(b.contains(linhas.join(QLatin1Char('\n')) + QLatin1Char('\n'))) << b.toStdString();
    }

    TModuloTeste<TDmFsc> FFsc { DmFsc };
    TFscECF* ECF = nullptr;
    qsizetype FInicio = 0;
};
