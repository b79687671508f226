// The order slip of a sale closed as an order list, and the accent replacement of its texts.
#include "core/uDmPelgrum.h"
#include "core/uLibrary.h"
#include "platform/print/RawPrint.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Format.h"
#include "platform/ui/Dialogs.h"
#include "printing/CharPrinter.h"

namespace {

// The field name must be Latin-1 text, which plain ASCII column names are.
QString Texto(TDataSet* ds, const char* campo)
{
    return ds->FieldByName(QLatin1String(campo))->AsString();
}

double Numero(TDataSet* ds, const char* campo)
{
    return ds->FieldByName(QLatin1String(campo))->AsFloat();
}

} // namespace

// Works on a copy and returns it, so the caller's text stays as it was. Accented letters are
// replaced one for one, and the length changes only when RemoverEspeciais is set.
QString TDmPelgrum::RetiraAcentos(const QString& Texto, bool RemoverEspeciais)
{
    static const char16_t* const cTroca[][2] = { { u"á", u"a" }, { u"à", u"a" }, { u"ã", u"a" }, { u"â", u"a" },
        { u"ä", u"a" }, { u"Á", u"A" }, { u"À", u"A" }, { u"Ã", u"A" }, { u"Â", u"A" }, { u"Ä", u"A" }, { u"é", u"e" },
        { u"è", u"e" }, { u"É", u"E" }, { u"È", u"E" }, { u"í", u"i" }, { u"ì", u"i" }, { u"Í", u"I" }, { u"Ì", u"I" },
        { u"ó", u"o" }, { u"ò", u"o" }, { u"ö", u"o" }, { u"õ", u"o" }, { u"ô", u"o" }, { u"Ó", u"O" }, { u"Ò", u"O" },
        { u"Ö", u"O" }, { u"Õ", u"O" }, { u"Ô", u"O" }, { u"ú", u"u" }, { u"ù", u"u" }, { u"ü", u"u" }, { u"Ú", u"u" },
        { u"Ù", u"u" }, { u"Ü", u"u" }, { u"ç", u"c" }, { u"Ç", u"C" }, { u"ñ", u"n" }, { u"Ñ", u"N" } };
    // These characters are deleted, not replaced by a space, so the text closes up: "A&B" becomes
    // "AB" and "R$ 1,50" becomes "R 150". Points, hyphens and slashes are not in the list and
    // stay.
    static const char16_t* const cEspeciais[]
        = { u"<", u">", u"!", u"@", u"#", u"$", u"%", u"¨", u"&", u"*", u"(", u")", u"_", u"+", u"=", u"{", u"}", u"[",
              u"]", u"?", u";", u":", u",", u"|", u"*", u"\"", u"~", u"^", u"´", u"`", u"¨", u"æ", u"Æ", u"ø", u"£",
              u"Ø", u"ƒ", u"ª", u"º", u"¿", u"®", u"½", u"¼", u"ß", u"µ", u"þ", u"ý", u"Ý" };
    QString resultado = Texto;
    for (const auto& t : cTroca)
        resultado.replace(QString::fromUtf16(t[0]), QString::fromUtf16(t[1]), Qt::CaseSensitive);
    if (RemoverEspeciais)
        for (const char16_t* e : cEspeciais)
            resultado.remove(QString::fromUtf16(e), Qt::CaseSensitive);
    return resultado;
}

// Builds the whole slip in memory from the order, item, payment and company datasets and hands it
// to the printer in one call at the end. Leaving early therefore prints nothing at all, not half a
// slip.
void TDmPelgrum::ImprimirComprovanteNFrente(int pIDPedido)
{
    // Checked before any data is loaded, so a missing printer costs no queries.
    if (!RawPrinterExists(gNomeImpressora)) {
        ShowMessage(QStringLiteral("Impressora não encontrada. Defina em Configuraçòes de cupom"));
        return;
    }
    // When the order cannot be loaded the method ends without a message.
    if (!Dados_Pedido(pIDPedido, 0))
        return;
    // Items and payments must be loaded for this order before the loops below read their datasets.
    Dados_PedidoItens(pIDPedido);
    Dados_PedidoFP(pIDPedido, false);
    // The company data is loaded only when its dataset is not open yet, so repeated slips reuse
    // it.
    if (!CdsEmpresa->Active())
        Dados_Empresa(gIDEmpresa);

    // The rule is 42 characters long, and the item lines are laid out to fit that width.
    const QByteArray tracos(42, '-');
    // Byte arrays and not QString, because raw escape bytes and ANSI text stand side by side in
    // the lines.
    QList<QByteArray> l;
    TDataSet* e = CdsEmpresa;
    TDataSet* p = CdsPedidos;
    l << "\x1B\x45\x20" + ToAnsi(Texto(e, "RAZAO_SOCIAL")) + "\x1B\x46\x1B\x35";
    l << ToAnsi(QStringLiteral("CNPJ: ") + Texto(e, "CNPJ_CPF").trimmed() + QStringLiteral(" - IE: ")
        + Texto(e, "INSCRICAO_RG").trimmed());
    l << ToAnsi(Texto(e, "ENDERECO").trimmed() + QStringLiteral(", ") + Texto(e, "NUMERO").trimmed()
        + QStringLiteral(" - ") + Texto(e, "BAIRRO").trimmed());
    l << ToAnsi(Texto(e, "CIDADE").trimmed() + QStringLiteral(" - ") + Texto(e, "UF") + QStringLiteral(" ")
        + FormatDateTime(QStringLiteral("dd/mm/yyyy"), p->FieldByName(QStringLiteral("DATA_ENTREGA"))->AsDateTime())
        + QStringLiteral(" ")
        + FormatDateTime(QStringLiteral("hh:nn:ss"), p->FieldByName(QStringLiteral("HORA_ENTREGA"))->AsDateTime()));
    l << ToAnsi(QStringLiteral("          PEDIDO NUM.: ") + Texto(p, "PEDIDO_NUM"));
    l << "RELATORIO DETALHADO DO PEDIDO ";
    l << tracos;
    l << "Codigo       Descricao";
    l << "         Qtde       Un Val.Unit Val.Total";
    int itens = 0;
    TDataSet* i = CdsPedidoItens;
    // Starts from the first row because the dataset's cursor may be anywhere.
    for (i->First(); !i->Eof(); i->Next()) {
        // Prints a row only if the field is exactly "N"; an empty value skips the row just as a
        // cancelled one.
        if (Texto(i, "CANCELADO") != QLatin1String("N"))
            continue;
        // Counts printed rows, not units: one row with quantity 3 adds 1.
        ++itens;
        // A 13-digit code, one space and 28 characters of description make 42, the width of the
        // rule.
        l << ToAnsi(Texto(i, "EAN13") + QStringLiteral(" ") + RetiraAcentos(Texto(i, "DESCRICAO"), false).left(28));
        l << ToAnsi(QString(5, QLatin1Char(' ')) + FormataValorEsquerda(8, 3, Numero(i, "QUANTIDADE"))
            + QStringLiteral(" ") + Texto(i, "UNIDADE") + QString(9, QLatin1Char(' '))
            + FormataValorEsquerda(8, 2, Numero(i, "VALOR")) + QStringLiteral("  ")
            + FormataValorEsquerda(8, 2, Numero(i, "VALOR_TOTAL")));
    }
    l << tracos;
    l << ToAnsi(QStringLiteral("QTD. Total de itens:  ") + QString::number(itens));
    // The totals come from the order record and are not added up from the rows above.
    l << ToAnsi(QStringLiteral("Valor dos produtos.:           ") + FormataValorEsquerda(10, 2, Numero(p, "VALOR")));
    l << ToAnsi(QStringLiteral("Valor Desconto.....:           ") + FormataValorEsquerda(10, 2, Numero(p, "DESCONTO")));
    l << ToAnsi(
        QStringLiteral("Valor Acrescimos...:           ") + FormataValorEsquerda(10, 2, Numero(p, "ACRESCIMO")));
    l << ToAnsi(
        QStringLiteral("Valor total Pedido :           ") + FormataValorEsquerda(10, 2, Numero(p, "VALOR_TOTAL")));
    // Only the last payment row is named; the change of every row is summed.
    TDataSet* fp = CdsPedidoFP;
    // Without payment rows the name stays empty and both amounts stay zero; the payment line is
    // still printed.
    QString forma;
    double valorForma = 0, troco = 0;
    for (fp->First(); !fp->Eof(); fp->Next()) {
        forma = Texto(fp, "DESCRICAO");
        valorForma = Numero(fp, "VALOR");
        troco += Numero(fp, "TROCO");
    }
    // The name is padded or cut to 11 characters, so "CARTAO CREDITO" prints as "CARTAO CRED".
    // With the 20-character label this puts the amount in line with the totals above.
    l << ToAnsi(QStringLiteral("FORMA DE PAGAMENTO :") + forma.leftJustified(11, QLatin1Char(' '), true)
        + FormataValorEsquerda(10, 2, valorForma));
    // The change line is left out when the sum is zero.
    if (troco > 0)
        l << ToAnsi(QStringLiteral("Valor do troco...:             ") + FormataValorEsquerda(10, 2, troco));
    l << "LISTA DE PEDIDO.";
    const QString documento = Texto(p, "CNPJCPF");
    // SomenteNumeros serves only as the test here; the document is printed as it is stored. If
    // nothing is left of it, the customer's name is not printed either.
    if (!SomenteNumeros(documento).isEmpty())
        l << ToAnsi(QStringLiteral("CLIENTE:") + documento + Texto(p, "CLIENTE"));
    ImprimeLinhasImpressora(gNomeImpressora, l);
}
