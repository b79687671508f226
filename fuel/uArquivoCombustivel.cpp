#include "fuel/uArquivoCombustivel.h"

#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/db/ClientDataSet.h"
#include "platform/db/SQLQuery.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"

#include <QSaveFile>

namespace postoarquivo {

namespace {

// Digits only, zero-padded on the left; a longer value keeps its last digits.
QByteArray N(const QString& valor, int largura)
{
    QByteArray d;
    for (QChar c : valor)
        if (c.isDigit())
            d += char(c.unicode());
    return d.size() > largura ? d.right(largura) : d.rightJustified(largura, '0');
}

// Text in Windows-1252, cut or padded with blanks to its width in bytes.
QByteArray T(const QString& valor, int largura)
{
    return ToAnsi(valor).left(largura).leftJustified(largura, ' ');
}

QByteArray Data(const TField* f)
{
    return f->IsNull() || f->AsDateTime() == 0 ? QByteArray(8, ' ')
                                               : FormatDateTime(QStringLiteral("yyyymmdd"), f->AsDateTime()).toLatin1();
}

QByteArray Hora(const TField* f)
{
    return f->IsNull() ? QByteArray(6, ' ') : FormatDateTime(QStringLiteral("hhnnss"), f->AsDateTime()).toLatin1();
}

QString Milesimos(double v)
{
    return FormatFloat(QStringLiteral("0.000"), v);
}

} // namespace

bool Encerrantes(TDateTime pDatai, TDateTime pDataf, const QString& pArquivo)
{
    try {
        auto qry = Consulta({ QStringLiteral("select a.id,a.idproduto,t.tanque_numero,bo.bomba_numero,"),
            QStringLiteral("bi.bico_concentrador,a.descricao,a.data,a.coo_cupom,"),
            QStringLiteral("a.hora,a.encerrante,a.litros,a.status_abastec,a.numserieecf,"),
            QStringLiteral("a.data_emissao,a.hora_emissao,a.notafiscal_num"),
            QStringLiteral("from abastecimentos a, tanques_abastec t,"),
            QStringLiteral("bombas_abastec bo, bicos_abastec bi"),
            QStringLiteral("where bi.bico_concentrador = a.num_bico"), QStringLiteral("and t.id = bi.id_tanque"),
            QStringLiteral("and bo.id = bi.id_bomba"), QStringLiteral("and a.data >= :pDatai"),
            QStringLiteral("and a.data < :pDataf"), QStringLiteral("order by a.data, a.hora, a.id") });
        qry->ParamByName(QStringLiteral("pDatai"))->SetAsDate(DateOf(pDatai));
        // The last day whole, whatever time of day the column holds.
        qry->ParamByName(QStringLiteral("pDataf"))->SetAsDate(DateOf(pDataf) + 1);
        qry->Open();
        if (qry->Eof())
            return false;

        TDmPelgrum* dm = DmPelgrum;
        if (!dm->CdsEmpresa->Active() || dm->CdsEmpresa->IsEmpty())
            dm->Dados_Empresa(gIDEmpresa);
        const QByteArray cnpj = N(dm->CdsEmpresaCNPJ_CPF->AsString(), 14);
        QString ie;
        for (QChar c : dm->CdsEmpresaINSCRICAO_RG->AsString())
            if (c.isDigit())
                ie += c;
        const QByteArray fim("\r\n");

        QByteArray conteudo = "C1" + cnpj + T(ie, 14) + QByteArray(14, ' ')
            + T(dm->CdsEmpresaRAZAO_SOCIAL->AsString().trimmed(), 50) + fim;
        static const char* const kStatus[] = { "PENDENTE", "AFERICAO", "EMITIDO NF", "EMITIDO CF" };
        int registros = 0;
        auto campo = [&qry](const char* nome) { return qry->FieldByName(QLatin1String(nome)); };
        TField *fStatus = campo("status_abastec"), *fEncerrante = campo("encerrante"), *fLitros = campo("litros"),
               *fProduto = campo("idproduto"), *fTanque = campo("tanque_numero"), *fBomba = campo("bomba_numero"),
               *fBico = campo("bico_concentrador"), *fDescricao = campo("descricao"), *fData = campo("data"),
               *fHora = campo("hora"), *fSerie = campo("numserieecf"), *fDataEmissao = campo("data_emissao"),
               *fHoraEmissao = campo("hora_emissao"), *fCOO = campo("coo_cupom"), *fNota = campo("notafiscal_num");
        for (; !qry->Eof(); qry->Next()) {
            const int status = fStatus->AsInteger();
            const double encerrante = fEncerrante->AsFloat();
            const double litros = fLitros->AsFloat();
            conteudo += "C2" + cnpj + T(fProduto->AsString(), 15) + T(fTanque->AsString(), 3) + T(fBomba->AsString(), 3)
                + T(QString::number(fBico->AsString().toInt()), 3) + T(fDescricao->AsString().left(19), 20)
                + Data(fData) + Hora(fHora) + N(Milesimos(encerrante - litros), 15) + N(Milesimos(encerrante), 15)
                + T(status >= 1 && status <= 4 ? QString::fromLatin1(kStatus[status - 1]) : QString(), 10)
                + T(fSerie->AsString(), 10) + Data(fDataEmissao) + Hora(fHoraEmissao) + T(fCOO->AsString(), 6)
                + T(status == 3 ? QString::number(fNota->AsString().trimmed().toLongLong()) : QStringLiteral("0"), 6)
                + N(Milesimos(litros), 10) + fim;
            ++registros;
        }
        conteudo += "C9" + cnpj + T(ie, 14) + QByteArray::number(registros).rightJustified(6, '0') + fim;

        // Written under a temporary name and renamed at the end: no half file is ever left.
        QSaveFile arquivo(pArquivo);
        if (!arquivo.open(QIODevice::WriteOnly))
            return false;
        if (arquivo.write(conteudo) != conteudo.size())
            return false;
        return arquivo.commit();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace postoarquivo
