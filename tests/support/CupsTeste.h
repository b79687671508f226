#pragma once
// One private print server for every test of a suite (starting cupsd takes a while), and a fresh
// queue per test so that no test reads another's jobs.

#include "tests/support/PrivateCups.h"

#include <memory>

template <class Base> class TCupsTeste : public Base {
protected:
    static void SetUpTestSuite()
    {
        Base::SetUpTestSuite();
        FCups = std::make_unique<TPrivateCups>();
    }

    static void TearDownTestSuite()
    {
        FCups.reset();
        Base::TearDownTestSuite();
    }

    // A new queue named Prefixo with a number, into FFila; its capture file into FArquivo.
    void NovaFila(const QString& Prefixo)
    {
        static int n = 0;
        FFila = Prefixo + QString::number(++n);
        FArquivo = FCups->AddQueue(FFila);
    }

    // The bytes printed on this test's queue, waiting until Count arrived.
    QByteArray Impresso(int Count) const { return FCups->WaitJobs(FArquivo, Count); }
    // The bytes printed on this test's queue once Trabalhos whole jobs arrived.
    QByteArray Impressos(int Trabalhos) const { return FCups->WaitJobCount(FArquivo, Trabalhos); }

    static inline std::unique_ptr<TPrivateCups> FCups;
    QString FFila;
    QString FArquivo;
};
