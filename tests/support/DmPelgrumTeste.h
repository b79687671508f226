#pragma once
// The main data module on this test program's database: a fresh module per test, a program
// folder of its own (terminal file, cupom.ini), a frozen clock and scripted dialogs.

#include "app/uModulosDados.h"
#include "core/uDmPelgrum.h"
#include "core/uFuncoesPAFECF.h"
#include "core/uLibrary.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ProgramFolder.h"
#include "platform/ui/GTestUi.h"
#include "tests/support/DbTestSupport.h"
#include "tests/support/GlobalTeste.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

class DmPelgrumTeste : public ::testing::Test {
protected:
    // 10 December 2026, 14:05:09.
    static TDateTime Agora() { return EncodeDate(2026, 12, 10) + EncodeTime(14, 5, 9, 0); }

    void SetUp() override
    {
        ASSERT_TRUE(FPasta.isValid());
        SetProgramFolder(FPasta.path());
        FreezeClock(Agora());
        FConexao = std::make_unique<TSQLConnection>();
        FConexao->Params.Database = Banco();
        FConexao->Open();
        FUsaConexao.Instala(FConexao.get());
        gIDEmpresa = 0;
        for (const char* tabela :
            { "EMPRESA", "CONFIG", "DADOS_PDV", "AGENDA", "BANCOS", "BANDEIRAS_TEF", "CLASSIFICACAO", "FORMA_PAGTO",
                "CONTADOR", "ORD_SERVICO", "OS_HORAS", "COMPRAS", "COMPRAS_ITENS", "TABELA_COMISSAO", "CST", "CSOSN",
                "CFOP", "CENTROCUSTO", "PLANOCONTA", "COD_PAIS", "CNAE", "CONTROLEDOCECF", "DADOS_TECNICOS", "PRODUTOS",
                "PRODUTO_ALIQUOTA", "PRODUTO_FORNECEDOR", "FECHAMENTO_EST" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        if (FCriarArquivoTerminal)
            EscreveArquivo(QStringLiteral("ArqVerifica.ini"), "[PAFECF]\r\nCAIXA=001\r\n[GERAL]\r\nDECIMAIS=2\r\n");
    }

    void TearDown() override
    {
        FDm.Libera();
        FUsaConexao.Restaura();
        FConexao.reset();
        gIDEmpresa = 0;
        UnfreezeClock();
        SetProgramFolder(QString());
    }

    // The database of the test: the program's own, or one of the fixture's when it changes the
    // tables themselves.
    virtual QString Banco() { return TestDatabaseFile(); }

    // A database of this test program made from the schema, once, for the fixtures that change
    // tables.
    static QString BancoProprio(const QString& nome)
    {
        static QStringList feitos;
        const QString caminho = TestTempFolder() + QLatin1Char('/') + nome;
        if (!feitos.contains(nome)) {
            NewTestDatabase(nome);
            feitos << nome;
        }
        return caminho;
    }

    // The module, created on first use.
    TDmPelgrum* Dm()
    {
        if (!FDm)
            FDm.Instala(CriaDmPelgrum());
        return FDm.get();
    }

    void Executa(const QString& sql) { gConexao->ExecuteDirect(sql); }

    // The first column of the first row; null when no row came.
    QVariant Valor(const QString& sql)
    {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(sql);
        qry.Open();
        return qry.Eof() ? QVariant() : qry.Fields(0)->Value();
    }

    // Every row of the query, its columns' text joined by '|'.
    QStringList LinhasDaConsulta(const QString& sql)
    {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(sql);
        qry.Open();
        QStringList r;
        for (; !qry.Eof(); qry.Next()) {
            QStringList campos;
            for (int i = 0; i < qry.FieldCount(); ++i)
                campos << qry.Fields(i)->AsString();
            r << campos.join(QLatin1Char('|'));
        }
        return r;
    }

    int Gerador(const QString& nome) { return int(gConexao->GenId(nome, 0)); }

    void EscreveArquivo(const QString& nome, const QByteArray& conteudo)
    {
        QFile f(FPasta.filePath(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(conteudo);
    }

    // The values of one column over the dataset's rows, in order.
    static QStringList Coluna(TClientDataSet* cds, const QString& campo)
    {
        QStringList valores;
        for (cds->First(); !cds->Eof(); cds->Next())
            valores << cds->FieldByName(campo)->AsString();
        return valores;
    }

    QTemporaryDir FPasta;
    bool FCriarArquivoTerminal = true;
    std::unique_ptr<TSQLConnection> FConexao;
    TGlobalTeste<TSQLConnection*> FUsaConexao { gConexao };
    TModuloTeste<TDmPelgrum> FDm { DmPelgrum };
    TScriptedDialogs FDialogos;
};
