/*
 * Exports a period's dispensings by running one query and turning each row into a line of
 * fixed-width fields. The helpers N, T, Data and Hora return a fixed number of bytes whatever the
 * input, because a field is found by its position alone. Encerrantes writes the header, the rows
 * and the closing count in that order, and the file takes its final name at the last step, so any
 * earlier return or exception discards it.
 */
#include "fuel/uArquivoCombustivel.h"

#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"

#include <QSaveFile>
#include <cstdio>

namespace postoarquivo {

namespace {

// Digits only, zero-padded on the left; a longer value keeps its last digits.
QByteArray N(const QString& valor, int largura)
{
    // Separators vanish, so a value with three decimals is written with the decimal point implied:
    // "10.500" at width 10 gives "0000010500".
    QByteArray d;
    for (QChar c : valor)
        if (c.isDigit())
            d += char(c.unicode());
    return d.size() > largura ? d.right(largura) : d.rightJustified(largura, '0');
}

// Text in Windows-1252, cut or padded with blanks to its width in bytes.
QByteArray T(const QString& valor, int largura)
{
    // Converted before it is cut, so that the width counts bytes of the output and an accented
    // letter takes one position.
    return ToAnsi(valor).left(largura).leftJustified(largura, ' ');
}

// Dates and times arrive as DATE and TIME columns: a timestamp would be turned into a local
// date-time per row, the file's largest cost.
QByteArray Data(const TField* f)
{
    // A zero date counts as no date and becomes eight blanks, as a null does.
    if (f->IsNull() || f->AsDateTime() == 0)
        return QByteArray(8, ' ');
    int a = 0, m = 0, d = 0;
    DecodeDate(f->AsDateTime(), a, m, d);
    char b[32];
    std::snprintf(b, sizeof b, "%04d%02d%02d", a, m, d);
    return QByteArray(b).left(8);
}

QByteArray Hora(const TField* f)
{
    // Unlike in Data, zero is a real value here: midnight is written as "000000", and a null alone
    // gives blanks.
    if (f->IsNull())
        return QByteArray(6, ' ');
    int h = 0, n = 0, seg = 0, ms = 0;
    DecodeTime(f->AsDateTime(), h, n, seg, ms);
    char b[32];
    std::snprintf(b, sizeof b, "%02d%02d%02d", h, n, seg);
    return QByteArray(b).left(6);
}

QString Milesimos(double v)
{
    return FormatFloat(QStringLiteral("0.000"), v);
}

} // namespace

bool Encerrantes(TDateTime pDatai, TDateTime pDataf, const QString& pArquivo)
{
    try {
        // The joins decide what is exported: a dispensing appears when its nozzle number exists in
        // bicos_abastec and that nozzle has both its tank and its pump.
        auto qry = Consulta({ QStringLiteral("select a.id,a.idproduto,t.tanque_numero,bo.bomba_numero,"),
            QStringLiteral("bi.bico_concentrador,a.descricao,cast(a.data as date) as data,a.coo_cupom,"),
            QStringLiteral("cast(a.hora as time) as hora,a.encerrante,a.litros,a.status_abastec,a.numserieecf,"),
            QStringLiteral("cast(a.data_emissao as date) as data_emissao,"),
            QStringLiteral("cast(a.hora_emissao as time) as hora_emissao,a.notafiscal_num"),
            QStringLiteral("from abastecimentos a, tanques_abastec t,"),
            QStringLiteral("bombas_abastec bo, bicos_abastec bi"),
            QStringLiteral("where bi.bico_concentrador = a.num_bico"), QStringLiteral("and t.id = bi.id_tanque"),
            QStringLiteral("and bo.id = bi.id_bomba"), QStringLiteral("and a.data >= :pDatai"),
            QStringLiteral("and a.data < :pDataf"), QStringLiteral("order by a.data, a.hora, a.id") });
        // For 1 to 31 March the limits are from 1 March up to, but not including, 1 April.
        qry->ParamByName(QStringLiteral("pDatai"))->SetAsDate(DateOf(pDatai));
        // The last day whole, whatever time of day the column holds.
        qry->ParamByName(QStringLiteral("pDataf"))->SetAsDate(DateOf(pDataf) + 1);
        qry->Open();
        // Left before the file is opened, so an empty period touches nothing on disk.
        if (qry->Eof())
            return false;

        TDmPelgrum* dm = DmPelgrum;
        if (!dm->CdsEmpresa->Active() || dm->CdsEmpresa->IsEmpty())
            dm->Dados_Empresa(gIDEmpresa);
        const QByteArray cnpj = N(dm->CdsEmpresaCNPJ_CPF->AsString(), 14);
        // Digits only, but not zero-padded as the CNPJ is: T later fills it with blanks on the
        // right.
        QString ie;
        for (QChar c : dm->CdsEmpresaINSCRICAO_RG->AsString())
            if (c.isDigit())
                ie += c;
        const QByteArray fim("\r\n");

        // Written under a temporary name and renamed at the end: no half file is ever left. Line
        // by line: the month's file is megabytes.
        QSaveFile arquivo(pArquivo);
        if (!arquivo.open(QIODevice::WriteOnly))
            return false;
        const QByteArray c1 = "C1" + cnpj + T(ie, 14) + QByteArray(14, ' ')
            + T(dm->CdsEmpresaRAZAO_SOCIAL->AsString().trimmed(), 50) + fim;
        if (arquivo.write(c1) != c1.size())
            return false;
        static const char* const kStatus[] = { "PENDENTE", "AFERICAO", "EMITIDO NF", "EMITIDO CF" };
        int registros = 0;
        auto campo = [&qry](const char* nome) { return qry->FieldByName(QLatin1String(nome)); };
        // The fields are looked up by name once. The same pointers then give the values of
        // whichever row the query stands on.
        TField *fStatus = campo("status_abastec"), *fEncerrante = campo("encerrante"), *fLitros = campo("litros"),
               *fProduto = campo("idproduto"), *fTanque = campo("tanque_numero"), *fBomba = campo("bomba_numero"),
               *fBico = campo("bico_concentrador"), *fDescricao = campo("descricao"), *fData = campo("data"),
               *fHora = campo("hora"), *fSerie = campo("numserieecf"), *fDataEmissao = campo("data_emissao"),
               *fHoraEmissao = campo("hora_emissao"), *fCOO = campo("coo_cupom"), *fNota = campo("notafiscal_num");
        QByteArray linha;
        // A C2 line is 162 bytes with its CR LF, so the buffer does not grow inside the loop.
        linha.reserve(200);
        for (; !qry->Eof(); qry->Next()) {
            const int status = fStatus->AsInteger();
            const double encerrante = fEncerrante->AsFloat();
            const double litros = fLitros->AsFloat();
            // Empties the text but keeps the reserved memory.
            linha.resize(0);
            linha += "C2";
            linha += cnpj;
            linha += T(fProduto->AsString(), 15);
            linha += T(fTanque->AsString(), 3);
            linha += T(fBomba->AsString(), 3);
            // Passing through a number drops leading zeros, "07" becoming "7"; text that is not a
            // number becomes "0".
            linha += T(QString::number(fBico->AsString().toInt()), 3);
            // Cut to 19 characters in a field of 20, so a blank always separates it from the date.
            linha += T(fDescricao->AsString().left(19), 20);
            linha += Data(fData);
            linha += Hora(fHora);
            // The counter before the dispensing: 1500.250 after 20.000 litres gives 1480.250,
            // written "000000001480250".
            linha += N(Milesimos(encerrante - litros), 15);
            linha += N(Milesimos(encerrante), 15);
            // Status 1 to 4 maps to entries 0 to 3, so 3 gives "EMITIDO NF"; any other value gives
            // ten blanks.
            linha += T(status >= 1 && status <= 4 ? QString::fromLatin1(kStatus[status - 1]) : QString(), 10);
            linha += T(fSerie->AsString(), 10);
            linha += Data(fDataEmissao);
            linha += Hora(fHoraEmissao);
            linha += T(fCOO->AsString(), 6);
            // The invoice number is written for status 3 alone, without leading zeros ("000123"
            // becomes "123"); the rest carry "0".
            linha
                += T(status == 3 ? QString::number(fNota->AsString().trimmed().toLongLong()) : QStringLiteral("0"), 6);
            linha += N(Milesimos(litros), 10);
            linha += fim;
            // A short write, such as on a full disk, returns before commit, and QSaveFile then
            // drops the temporary file.
            if (arquivo.write(linha) != linha.size())
                return false;
            ++registros;
        }
        // Counts the C2 lines alone, leaving out C1 and C9.
        const QByteArray c9 = "C9" + cnpj + T(ie, 14) + QByteArray::number(registros).rightJustified(6, '0') + fim;
        if (arquivo.write(c9) != c9.size())
            return false;
        return arquivo.commit();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace postoarquivo
