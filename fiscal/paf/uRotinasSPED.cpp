/*
 * Helpers shared by the SPED builders: progress reporting, a snapshot transaction, cached product
 * and field lookups, a side query walked in step with the documents, and the common checks and SQL
 * fragments. A builder holds the snapshot while it reads, and keeps the lookup objects alive
 * across rows so that repeated names and products cost no new search. The SQL fragments rely on
 * the table aliases their callers use.
 */
#include "fiscal/paf/uRotinasSPED.h"

#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLConnection.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"

#include <QLabel>
#include <QProgressBar>
#include <cstring>

namespace rotinas_sped {

TAvisosSPED::TAvisosSPED()
{
    // Started here so that elapsed() is valid at the first Pulsa.
    FPulso.start();
}

void TAvisosSPED::Mensagem(const QString& texto)
{
    if (sLbMensagem)
        sLbMensagem->setText(texto);
    Pulsa();
}

void TAvisosSPED::Progresso(int posicao, int maximo)
{
    if (sProgressBar1) {
        // The maximum goes first because QProgressBar ignores a value outside its current range.
        sProgressBar1->setMaximum(maximo);
        sProgressBar1->setValue(posicao);
    }
    Pulsa();
}

void TAvisosSPED::Pulsa()
{
    if (FPulso.elapsed() < 50)
        return;
    ProcessMessages();
    // Restarted after the pumping, so the time spent handling messages does not count towards the
    // next 50 ms.
    FPulso.restart();
}

TLeituraInstantanea::TLeituraInstantanea()
{
    if (!gConexao)
        throw Exception(QStringLiteral("Sem conexão com o banco de dados"));
    FID = 0x5BED0000; // a tag of its own, clear of the scoped transactions' small ones
    // Takes the first number not in use on this connection, so a snapshot opened while another is
    // active gets its own transaction.
    while (gConexao->InTransaction(FID))
        ++FID;
    TTransactionDesc td;
    td.TransactionID = FID;
    td.IsolationLevel = xilREPEATABLEREAD;
    gConexao->StartTransaction(td);
}

// An exception leaving a destructor would end the program, so a failed rollback is swallowed.
TLeituraInstantanea::~TLeituraInstantanea()
{
    if (!gConexao || !gConexao->InTransaction(FID))
        return; // the connection closed under it
    TTransactionDesc td;
    td.TransactionID = FID;
    try {
        gConexao->Rollback(td);
    } catch (const Exception&) {
        // Nothing was written; the error that unwound the build is the one to report.
    }
}

int TAvisosSPED::LinhasDoPasso(TSQLQuery& q) const
{
    return sProgressBar1 || sLbMensagem ? q.RecordCount() : 0;
}

TLinhasDosDocumentos::TLinhasDosDocumentos(TSQLQuery& q)
    : FQ(q)
    , FData(q.FieldByName(QStringLiteral("doc_data")))
    , FId(q.FieldByName(QStringLiteral("doc_id")))
{
}

// Moves forward only, so calls must come in ascending date and id. With rows (day 1, id 5), (day
// 1, id 7), (day 2, id 3), asking for (day 1, id 6) stops at id 7; DoDocumento(6) is then false,
// which is how a document without rows shows. Dates are compared with their time of day.
void TLinhasDosDocumentos::Posiciona(TDateTime data, qint64 id)
{
    for (; !FQ.Eof(); FQ.Next()) {
        const double d = FData->AsDateTime().Value();
        if (d > data.Value() || (d == data.Value() && FId->AsLargeInt() >= id))
            return;
    }
}

bool TLinhasDosDocumentos::DoDocumento(qint64 id) const
{
    return !FQ.Eof() && FId->AsLargeInt() == id;
}

QString SomasTributosItens()
{
    return QStringLiteral("sum(i.desconto) as val_desc,sum(i.base_icms) as val_base_icms,"
                          "sum(i.valor_icms) as val_icms,sum(i.base_icms_st) as val_base_icms_sub,"
                          "sum(i.valor_icms_st) as val_icms_sub,sum(i.base_ipi) as val_base_ipi,"
                          "sum(i.valor_ipi) as val_ipi,sum(i.base_pis) as val_base_pis,"
                          "sum(i.valor_pis) as val_pis,sum(i.base_cofins) as val_base_cofins,"
                          "sum(i.valor_cofins) as val_cofins");
}

// false sorts before true in a pair, which puts NULL first and keeps it apart from an empty text,
// {true, ""}. "AB  " and "AB" give the same key.
std::pair<bool, QString> ChaveGrupo(const TField& f)
{
    if (f.IsNull())
        return { false, QString() };
    QString t = f.AsString();
    while (t.endsWith(QLatin1Char(' ')))
        t.chop(1);
    return { true, t };
}

TProdutosLidos::TProdutosLidos() = default;
TProdutosLidos::~TProdutosLidos() = default;

// A product that is not found is cached too, with existe false, so it is not queried again. The
// next insert may rehash the table, which is why the returned reference does not outlast another
// call.
const TProdutosLidos::TDados& TProdutosLidos::Produto(qint64 id)
{
    const auto it = FLidos.constFind(id);
    if (it != FLidos.constEnd())
        return it.value();
    if (!FQ)
        FQ = Consulta({ QStringLiteral("select p.unidade,p.codigo_ncm,p.descricao from produtos p"),
            QStringLiteral("where p.id = :pID") });
    FQ->Close();
    FQ->ParamByName(QStringLiteral("pID"))->SetAsLargeInt(id);
    FQ->Open();
    TDados d;
    if (!FQ->Eof()) {
        d.unidade = FQ->Fields(0)->AsString();
        d.ncm = FQ->Fields(1)->AsString();
        d.descricao = FQ->Fields(2)->AsString();
        d.existe = true;
    }
    FQ->Close();
    return FLidos.insert(id, d).value();
}

QString TProdutosLidos::Descricao(qint64 id, const QString& DaLinha)
{
    // A line description that is not blank is returned as it stands, untrimmed.
    return DaLinha.trimmed().isEmpty() ? Produto(id).descricao.trimmed() : DaLinha;
}

TCamposLidos::TCamposLidos(TSQLQuery& q)
    : FQ(q)
{
}

TField* TCamposLidos::operator()(const char* nome)
{
    // Callers pass literals: the same pointer is met first, the text compared only after.
    for (const auto& c : FCampos)
        if (c.first == nome)
            return c.second;
    for (const auto& c : FCampos)
        if (std::strcmp(c.first, nome) == 0)
            return c.second;
    TField* f = FQ.FieldByName(QLatin1String(nome));
    // The pointer is stored, not a copy of the text, so a name must live as long as this object,
    // as a literal does.
    FCampos.emplace_back(nome, f);
    return f;
}

double TCamposLidos::Valor(const char* nome)
{
    return (*this)(nome)->AsFloat();
}

QString TCamposLidos::Texto(const char* nome)
{
    return (*this)(nome)->AsString();
}

bool CSTPisCofinsPublicado(int n)
{
    return (n >= 1 && n <= 9) || (n >= 49 && n <= 56) || (n >= 60 && n <= 67) || (n >= 70 && n <= 75) || n == 98
        || n == 99;
}

QString TextoCds(TClientDataSet& cds, const char* campo)
{
    if (!cds.Active() || cds.IsEmpty())
        return QString();
    TField* f = cds.FindField(QLatin1String(campo));
    return f ? f->AsString().trimmed() : QString();
}

// "3550308" passes; "" and "0000000" are reported as missing; "35503" and "35A0308" as not being a
// 7-digit code. The zero test comes first so that a zero-filled field gets the "missing" message.
qint64 CodigoMunicipio(const QString& texto, const char* Registro, const QString& Dono)
{
    const QString codigo = texto.trimmed();
    const QString onde = QStringLiteral("Registro %1, campo COD_MUN (%2): ").arg(QLatin1String(Registro), Dono);
    const bool digitos = SomenteNumeros(codigo) == codigo;
    if (codigo.isEmpty() || (digitos && codigo.toLongLong() == 0))
        throw Exception(onde + QStringLiteral("falta o código IBGE do município."));
    if (codigo.size() != 7 || !digitos)
        throw Exception(
            onde + QStringLiteral("o código do município \"%1\" não é um código IBGE de 7 dígitos.").arg(codigo));
    return codigo.toLongLong();
}

bool StatusAutorizado(const QString& status)
{
    const QString s = status.trimmed();
    return s == QLatin1String("100") || s == QLatin1String("150");
}

QString ListaSqlStatusAutorizado()
{
    return QStringLiteral("('100', '150')");
}

bool StatusAceito(TSQLQuery& q)
{
    const QString s = q.FieldByName(QStringLiteral("status_nfe"))->AsString().trimmed();
    return s.isEmpty() || StatusAutorizado(s);
}

// SQL twin of StatusAceito: coalesce makes a null status count as empty, as the trimmed text does
// there. A change to one must be made in the other, or queries and row checks would disagree.
QString SqlStatusAceito(const QString& Tabela)
{
    return QStringLiteral("and (coalesce(trim(%1.status_nfe), '') = '' or trim(%1.status_nfe) in %2)")
        .arg(Tabela, ListaSqlStatusAutorizado());
}

// "first 1" keeps a sale with several instalments from returning more than one row, which a scalar
// subquery does not allow. With no matching row the column is null.
QString SqlVendaAPrazo()
{
    return QStringLiteral("(select first 1 1 from contas ct where ct.idpedido = p.id and ct.tipo = 0) as a_prazo");
}

// Surrounding blanks are accepted; an empty text raises like any other non-number.
qint64 NumeroDocumento(const QString& texto)
{
    bool ok = false;
    const qint64 n = texto.trimmed().toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(texto.trimmed()));
    return n;
}

// The conversion to qint64 drops the time of day. For 1 to 31 January the limit is 1 February, so
// a query must compare with "<" to take in a sale at 23:59 on the 31st and leave out the next
// day's.
void ParamsDia(TSQLQuery& q, TDateTime primeiro, TDateTime ultimo)
{
    q.ParamByName(QStringLiteral("pDatai"))->SetAsDate(TDateTime(double(qint64(primeiro.Value()))));
    q.ParamByName(QStringLiteral("pDataLimite"))->SetAsDate(IncDay(TDateTime(double(qint64(ultimo.Value()))), 1));
}

} // namespace rotinas_sped
