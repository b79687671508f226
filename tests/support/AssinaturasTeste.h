#pragma once
// The rows of every signed table that fail the row check the register files run, as "TABLE id"
// texts: none on a database whose rows were all signed as the program saves them.

#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/SQLQuery.h"

#include <QStringList>

inline QStringList LinhasAlteradas(TDmPelgrum* Dm)
{
    // The check of each signed table; a child row is named by its parent and itself.
    const struct {
        int Tipo;
        const char* Tabela;
        const char* Pai;
    } assinadas[] = {
        { 0, "PEDIDO", nullptr },
        { 1, "PEDIDO_ITENS", "IDPEDIDO" },
        { 3, "PRODUTOS", nullptr },
        { 5, "REGISTRO60M", nullptr },
        { 6, "REGISTRO60A", "ID_REG60M" },
        { 7, "CONTROLEDOCECF", nullptr },
        { 8, "PEDIDO_FORMAPAG", "IDPEDIDO" },
        { 9, "ABASTECIMENTOS", nullptr },
        { 10, "PAF_REGISTRO_A2", nullptr },
    };
    QStringList alteradas;
    for (const auto& t : assinadas) {
        QList<std::pair<int, int>> linhas;
        {
            TSQLQuery q;
            q.SetSQLConnection(gConexao);
            q.SQL().SetText(QStringLiteral("select ID, %1 as PAI from %2 order by 1")
                                .arg(t.Pai ? QLatin1String(t.Pai) : QLatin1String("ID"), QLatin1String(t.Tabela)));
            for (q.Open(); !q.Eof(); q.Next())
                linhas.append({ q.Fields(0)->AsInteger(), q.Fields(1)->AsInteger() });
        }
        for (auto [id, pai] : linhas)
            if (!(t.Pai ? Dm->VerificaMD5Registro(t.Tipo, pai, id) : Dm->VerificaMD5Registro(t.Tipo, id, 0)))
                alteradas << QStringLiteral("%1 %2").arg(QLatin1String(t.Tabela)).arg(id);
    }
    if (!Dm->VerificaMD5Registro(4, 0, 0))
        alteradas << QStringLiteral("DADOS_TECNICOS");
    return alteradas;
}
