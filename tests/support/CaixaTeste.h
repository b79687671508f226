/*
 * Gives each test the same starting rows, then lets it add users, registers and movements by plain
 * SQL and read the movements back as text to compare. SetUp fills the tables first, creates the
 * modules next and sets the logged-in terminal and operator last, since those fields live in the
 * main module. The writers take ids from the caller and move the generators along, so that ids
 * drawn later follow on from the test's own rows.
 */
#pragma once
// The main data module and the people module on this test program's database with the register
// tables emptied: terminal "001", operator ADMIN (id 1, password "719") logged in, employees 1 and
// 2, users ADMIN (type 0), SUPER (type 1) and CAIXA2 (type 2).

#include "catalog/uDMClientes.h"
#include "core/uLibrary.h"
#include "platform/sys/Format.h"
#include "tests/support/DmPelgrumTeste.h"

#include <memory>

class CaixaTeste : public DmPelgrumTeste {
protected:
    void SetUp() override
    {
        DmPelgrumTeste::SetUp();
        for (const char* tabela : { "CAIXA", "CAIXA_MOV", "USUARIOS", "FUNCIONARIO", "CONTAS" })
            Executa(QStringLiteral("delete from ") + QLatin1String(tabela));
        // At 0 a generator hands out 1 as its next id, whatever the test before drew.
        for (const char* gerador : { "CAIXA_ID", "CAIXA_MOV_ID", "CONTAS_ID" })
            Executa(QStringLiteral("set generator %1 to 0").arg(QLatin1String(gerador)));
        Executa("insert into FUNCIONARIO (ID, NOME, ATIVO) values (1, 'ANA CAIXA', 'S')");
        Executa("insert into FUNCIONARIO (ID, NOME, ATIVO) values (2, 'BRUNO CAIXA', 'S')");
        Usuario(1, "ADMIN", "719", 0);
        Usuario(2, "SUPER", "Chefe", 1);
        Usuario(3, "CAIXA2", "abc", 2);
        // The same company that Registro writes in its rows.
        gIDEmpresa = 1;
        Dm();
        FClientes.Cria();
        // These go through the global DmPelgrum, so Dm() must have created the module by now.
        DmPelgrum->PAFECF->gCaixa = QStringLiteral("001");
        DmPelgrum->PAFECF->gOperador = QStringLiteral("ADMIN");
        DmPelgrum->PAFECF->gIDOperador = 1;
    }

    void TearDown() override
    {
        FClientes.Libera();
        DmPelgrumTeste::TearDown();
    }

    void Usuario(int id, const char* usuario, const char* senha, int tipo)
    {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(QStringLiteral("insert into USUARIOS (ID, USUARIO, SENHA, ATIVO, TIPO_USUARIO, ID_PERFIL) "
                                         "values (:id, :usuario, :senha, 'T', :tipo, 1)"));
        qry.ParamByName(QStringLiteral("id"))->SetAsInteger(id);
        // Read as Latin-1, unlike the password, so keep user names to plain ASCII.
        qry.ParamByName(QStringLiteral("usuario"))->SetAsString(QLatin1String(usuario));
        // Stored as EmbaralhaTexto returns it under cChaveSistema, not as the test passes it.
        qry.ParamByName(QStringLiteral("senha"))->SetAsString(EmbaralhaTexto(QString::fromUtf8(senha), cChaveSistema));
        qry.ParamByName(QStringLiteral("tipo"))->SetAsInteger(tipo);
        qry.ExecSQL();
    }

    static QString Dia(TDateTime d) { return FormatDateTime(QStringLiteral("yyyy-mm-dd"), d); }

    // A register of a terminal opened on that day by that user (still open unless fechado).
    void Registro(int id, const char* terminal, TDateTime abertura, int operador = 1, bool fechado = false)
    {
        // The closing date brings its own quotes because an open register needs a bare null there.
        // Registro(5, "001", Ontem()) writes opening day '2026-12-09', closing date null, FECHADO
        // 'N' and operator 1; with fechado it closes on the day it opened.
        Executa(QStringLiteral("insert into CAIXA (ID, DATA_ABERTURA, HORA_ABERTURA, VALOR_ABERTURA, IDFUNC, "
                               "DATA_FECHAMENTO, FECHADO, IDEMPRESA, CAIXA, IDOPERADOR, VALOR_FECHAMENTO) values (%1, "
                               "'%2', '%2 08:00:00', 0, 1, %3, '%4', 1, '%5', %6, 0)")
                    .arg(id)
                    .arg(Dia(abertura))
                    .arg(fechado ? QStringLiteral("'%1'").arg(Dia(abertura)) : QStringLiteral("null"))
                    .arg(QLatin1String(fechado ? "S" : "N"), QLatin1String(terminal))
                    .arg(operador));
        // Set to this id, not to the highest one, so add registers in ascending order: 5 and then
        // 2 would leave the next draw at 3 and later run into 5.
        Executa(QStringLiteral("set generator CAIXA_ID to %1").arg(id));
    }

    // The caixa here is the ID of a CAIXA row, not the terminal's number. Ids ascend here too, as
    // the generator follows the last one given.
    void Movimento(int id, int caixa, TDateTime dia, const char* dc, double valor)
    {
        Executa(QStringLiteral("insert into CAIXA_MOV (ID, ID_CAIXA, DATA_MOV, HISTORICO, ORIGEM, DC, VALOR, IDFUNC) "
                               "values (%1, %2, '%3', 'TESTE', 'MOVIMENTO', '%4', %5, 1)")
                    .arg(id)
                    .arg(caixa)
                    .arg(Dia(dia), QLatin1String(dc))
                    .arg(valor));
        Executa(QStringLiteral("set generator CAIXA_MOV_ID to %1").arg(id));
    }

    // The movements as "HISTORICO|ORIGEM|DC|VALOR|ID_CAIXA|DATA_MOV", by id.
    QStringList Movimentos()
    {
        TSQLQuery qry;
        qry.SetSQLConnection(gConexao);
        qry.SQL().SetText(QStringLiteral(
            "select HISTORICO, ORIGEM, DC, VALOR, ID_CAIXA, DATA_MOV, IDFUNC from CAIXA_MOV order by ID"));
        qry.Open();
        QStringList linhas;
        // All the texts go into one arg call, so a percent sign inside a HISTORICO is not taken
        // for a place marker.
        for (; !qry.Eof(); qry.Next())
            linhas << QStringLiteral("%1|%2|%3|%4|%5|%6")
                          .arg(qry.Fields(0)->AsString(), qry.Fields(1)->AsString(), qry.Fields(2)->AsString(),
                              FormatFloat(QStringLiteral("0.00"), qry.Fields(3)->AsFloat()), qry.Fields(4)->AsString(),
                              Dia(qry.Fields(5)->AsDateTime()));
        return linhas;
    }

    // Fixed days instead of the clock, so that expected texts can spell out 2026-12-10 and
    // 2026-12-09.
    static TDateTime Hoje() { return EncodeDate(2026, 12, 10); }
    static TDateTime Ontem() { return EncodeDate(2026, 12, 9); }

    TModuloTeste<TDmClientes> FClientes { DmClientes };
};
