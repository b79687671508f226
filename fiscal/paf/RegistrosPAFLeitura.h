#pragma once
// Shared readers of the register-file writers: a column of the current row, a null read as empty
// or zero, and the additional-memory letter.

#include "core/uAssinaturaRegistro.h"
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/DateTime.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cmath>
#include <memory>
#include <optional>

namespace registros_paf {

// Time spent in the row checks (RegistroIntegro, VerificaMD5Registro) since the last reset: the
// share the register files' benchmark reports.
qint64 TempoVerificacaoNs();
void ZeraTempoVerificacao();

// The row checks of one open dataset of a signed table (pTipo as VerificaMD5Registro): each row
// already read is checked against its stored signature, the signed columns found once. With
// sVerificaPorConsulta, or a dataset without MD5REGISTRO, each row is read again by its own query.
// The last ColunasDaJuncao columns are a join's, not the table's: the check leaves them out.
class TVerificaLinhas {
public:
    TVerificaLinhas(TDmPelgrum* Dm, TDataSet* Linhas, int pTipo, int ColunasDaJuncao = 0);
    // The current row is intact.
    bool Integra(int pID, int pID1);

private:
    TDmPelgrum* FDm;
    int FTipo;
    std::optional<TAssinaturaRegistro> FAssinatura;
};

// A column looked up once, for a loop that reads it on every row.
inline TField* ColunaPAF(const TDataSet* ds, const char* campo)
{
    return ds->FieldByName(QLatin1String(campo));
}
inline QString Txt(const TField* f)
{
    return f->AsString();
}
inline double Num(const TField* f)
{
    return f->IsNull() ? 0 : f->AsFloat();
}
inline qint64 Int(const TField* f)
{
    return f->IsNull() ? 0 : qint64(std::llround(f->AsFloat()));
}
inline TDateTime Dt(const TField* f)
{
    return f->IsNull() ? TDateTime(0) : f->AsDateTime();
}
inline QString Txt(const TDataSet* ds, const char* campo)
{
    return Txt(ColunaPAF(ds, campo));
}
inline double Num(const TDataSet* ds, const char* campo)
{
    return Num(ColunaPAF(ds, campo));
}
inline qint64 Int(const TDataSet* ds, const char* campo)
{
    return Int(ColunaPAF(ds, campo));
}
inline TDateTime Dt(const TDataSet* ds, const char* campo)
{
    return Dt(ColunaPAF(ds, campo));
}
// The letter as it stands, one blank when there is none.
inline QString Letra(const QString& letra)
{
    return letra.trimmed().isEmpty() ? QStringLiteral(" ") : letra.left(1);
}
// Every terminal of the database (DADOS_PDV), in the table's order.
inline QStringList Terminais(TDmPelgrum* dm)
{
    QStringList caixas;
    if (!dm->Dados_PDVaux())
        return caixas;
    for (dm->CdsPDVaux->First(); !dm->CdsPDVaux->Eof(); dm->CdsPDVaux->Next())
        caixas << Txt(dm->CdsPDVaux, "CAIXA");
    return caixas;
}

// Products looked up by id during one file (unit, tax): one query each, or the whole catalogue
// in one query when a file is about to ask for many.
class TProdutosLidos {
public:
    struct TProduto {
        bool Existe = false;
        QString Unidade;
        int Tributacao = 0;
        double Aliquota = 0;
    };
    const TProduto& Produto(qint64 id)
    {
        auto it = FLidos.constFind(id);
        if (it != FLidos.cend())
            return *it;
        if (FTodos) {
            static const TProduto inexistente;
            return inexistente;
        }
        if (!FQry)
            FQry = Consulta({ QStringLiteral("select p.unidade, p.tributacao, p.aliquota_icms from produtos p"),
                QStringLiteral("where p.id = :pID") });
        FQry->Close();
        FQry->ParamByName(QStringLiteral("pID"))->SetAsInteger(int(id));
        FQry->Open();
        const TProduto p = FQry->Eof() ? TProduto() : Le(FQry.get());
        FQry->Close();
        return *FLidos.insert(id, p);
    }

    // The products these ids name are about to be asked for: past a few dozen, reading the
    // whole catalogue once is cheaper than a query per product.
    void Prepara(const QSet<qint64>& ids)
    {
        if (FTodos || ids.size() <= 64)
            return;
        auto qry
            = Consulta({ QStringLiteral("select p.id, p.unidade, p.tributacao, p.aliquota_icms from produtos p") });
        qry->Open();
        for (; !qry->Eof(); qry->Next())
            FLidos.insert(Int(qry.get(), "ID"), Le(qry.get()));
        FTodos = true;
    }

private:
    static TProduto Le(const TDataSet* ds)
    {
        TProduto p;
        p.Existe = true;
        p.Unidade = Txt(ds, "UNIDADE");
        p.Tributacao = int(Int(ds, "TRIBUTACAO"));
        p.Aliquota = Num(ds, "ALIQUOTA_ICMS");
        return p;
    }

    std::unique_ptr<TSQLQuery> FQry;
    QHash<qint64, TProduto> FLidos;
    bool FTodos = false;
};

} // namespace registros_paf
