// Reading of the pre-sale text file, apart from the writes (see uPrevendaTXT.h).

#include "checkout/uPrevendaTXT.h"

#include "core/uLibrary.h"
#include "platform/sys/CodePage.h"
#include "platform/sys/Exceptions.h"
#include "platform/sys/Format.h"

#include <cmath>

namespace PrevendaTXT {

namespace {

// Decides how Converte reads a field. Text is taken as it stands; the other kinds can raise
// EConvertError, which marks the whole pre-sale as failed.
enum class TTipoCampo { Texto, Numero, Inteiro, DataHora };

// Ties a field's position in the line to the column that receives it. Positions count from 1 and
// include the empty field before the leading "|", so the record type is 2. A field that no table
// lists is not read.
struct TCampoTXT {
    int Posicao;
    const char* Coluna;
    TTipoCampo Tipo;
};

constexpr TTipoCampo T = TTipoCampo::Texto, N = TTipoCampo::Numero, I = TTipoCampo::Inteiro, D = TTipoCampo::DataHora;

// Field 33 of a header is not read: the order's freight type is always 1.
const TCampoTXT cCabecalhoTXT[] = { { 4, "NUMDAV", T }, { 5, "DATA_PEDIDO", D }, { 6, "HORA_PEDIDO", D },
    { 7, "VALOR", N }, { 8, "DESCONTO", N }, { 9, "ACRESCIMO", N }, { 10, "OUTRAS_DESPESAS", N },
    { 11, "VALOR_TOTAL", N }, { 12, "END_ENTREGA", T }, { 13, "NUM_END_ENTREGA", T }, { 14, "COMPL_END_ENTREGA", T },
    { 15, "BAIRRO_END_ENTREGA", T }, { 16, "CID_END_ENTREGA", T }, { 17, "UF_END_ENTREGA", T },
    { 18, "CEP_END_ENTREGA", T }, { 19, "CLIENTE", T }, { 20, "CNPJCPF", T }, { 21, "INSCEST", T }, { 22, "NATOP", T },
    { 23, "BASE_ICMS", N }, { 24, "VALOR_ICMS", N }, { 25, "BASE_ICMS_ST", N }, { 26, "VALOR_ICMS_ST", N },
    { 27, "BASE_PIS", N }, { 28, "VALOR_PIS", N }, { 29, "BASE_COFINS", N }, { 30, "VALOR_COFINS", N },
    { 31, "BASE_IPI", N }, { 32, "VALOR_IPI", N }, { 34, "VALOR_FRETE", N }, { 35, "VALOR_SEGURO", N },
    { 36, "VALOR_OUTROS", N }, { 37, "MODELO", T } };

// Items and payments start at field 3, right after the record type: only the header carries a
// terminal (3) and a NUMDAV (4).
const TCampoTXT cItemTXT[] = { { 3, "IDPRODUTO", I }, { 4, "DESCRICAO", T }, { 5, "QUANTIDADE", N },
    { 6, "UNIDADE", T }, { 7, "VALOR", N }, { 8, "DESCONTO", N }, { 9, "ACRESCIMO", N }, { 10, "VALOR_TOTAL", N },
    { 11, "EAN13", T }, { 12, "CST", T }, { 13, "CFOP", T }, { 14, "ALIQ_ICMS", N }, { 15, "BASE_ICMS", N },
    { 16, "VALOR_ICMS", N }, { 17, "REDUCAO_BASE", N }, { 18, "MVA", N }, { 19, "ALIQ_ICMS_ST", N },
    { 20, "BASE_ICMS_ST", N }, { 21, "VALOR_ICMS_ST", N }, { 22, "CST_PIS", T }, { 23, "ALIQ_PIS", N },
    { 24, "BASE_PIS", N }, { 25, "VALOR_PIS", N }, { 26, "CST_COFINS", T }, { 27, "ALIQ_COFINS", N },
    { 28, "BASE_COFINS", N }, { 29, "VALOR_COFINS", N }, { 30, "CST_IPI", T }, { 31, "ALIQ_IPI", N },
    { 32, "BASE_IPI", N }, { 33, "VALOR_IPI", N } };

const TCampoTXT cPagamentoTXT[]
    = { { 3, "VALOR", N }, { 4, "TROCO", N }, { 5, "TIPO_DOCUMENTO", I }, { 6, "DESCRICAO", T }, { 7, "VINCULAR", T } };

QVariant Converte(const QString& campo, TTipoCampo tipo)
{
    switch (tipo) {
    case TTipoCampo::Texto:
        return campo;
    case TTipoCampo::Numero:
        return Numero(campo);
    case TTipoCampo::Inteiro: {
        // Read as a number first, so "5,0" is accepted as 5 while "5,5" is refused. The bound
        // keeps the cast to int within range.
        const double valor = Numero(campo);
        if (valor != std::trunc(valor) || std::fabs(valor) > 2147483647.0)
            throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(campo));
        return int(valor);
    }
    case TTipoCampo::DataHora:
        // Stored as a plain double; the DataHora flag that Campos sets is what tells a moment from
        // a number.
        return double(StrToDateTime(campo));
    }
    return {};
}

// K is deduced from the table, so the loop covers every entry. A field that fails to convert
// throws out of here and the values already gathered are dropped: a line gives all its values or
// none.
template <std::size_t K> TLinha Campos(const QString& linha, const TCampoTXT (&tabela)[K])
{
    TLinha valores;
    for (const TCampoTXT& c : tabela)
        valores.append({ QString::fromLatin1(c.Coluna),
            Converte(RetornaCampo(linha, QStringLiteral("|"), c.Posicao), c.Tipo), c.Tipo == TTipoCampo::DataHora });
    return valores;
}

} // namespace

QString TextoArquivo(const QByteArray& bytes)
{
    // The mark is looked for in the raw bytes, before decoding. UTF-8 text without it is read as
    // ANSI, and its accented letters come out as two characters each.
    return bytes.startsWith("\xEF\xBB\xBF") ? TextoComMarca(bytes) : FromAnsi(bytes);
}

double Numero(const QString& campo)
{
    // A copy is changed, so the program's own format settings stay as they are. Both marks end up
    // as the comma: "12.50" and "12,50" give 12.5.
    TFormatSettings virgula = FormatSettings;
    virgula.DecimalSeparator = QLatin1Char(',');
    QString texto = campo;
    texto.replace(QLatin1Char('.'), QLatin1Char(','));
    const double valor = StrToFloat(texto, virgula);
    // A number beyond what a double holds would be stored as infinity.
    if (!std::isfinite(valor))
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(campo));
    return valor;
}

QList<TPrevenda> LePrevendas(const QString& texto, const QString& pCaixa, bool* Ignoradas)
{
    QList<TPrevenda> prevendas;
    // Item and payment lines name no terminal, so this remembers whether the last header was
    // accepted. It is true only once a pre-sale has been appended, which is what lets last() below
    // be called.
    bool aceito = false;
    if (Ignoradas)
        *Ignoradas = false;
    for (QStringView vista : QStringView(texto).split(QLatin1Char('\n'))) {
        QString linha = vista.toString();
        // Lines may end in LF or CR LF; a CR left in place would become part of the last field.
        if (linha.endsWith(QLatin1Char('\r')))
            linha.chop(1);
        const QString tipo = RetornaCampo(linha, QStringLiteral("|"), 2).left(1).toUpper();
        if (tipo == QLatin1String("N")) {
            aceito = false;
            // "1" becomes "001" before the comparison, and "0" becomes "000", which any terminal
            // accepts.
            const QString terminal = ZerosEsquerda(RetornaCampo(linha, QStringLiteral("|"), 3), 3);
            if (terminal != pCaixa && terminal != QLatin1String("000")) {
                if (Ignoradas)
                    *Ignoradas = true;
                continue;
            }
            aceito = true;
            TPrevenda p;
            // Read apart from the table so that a pre-sale whose header fails to convert can still
            // be named.
            p.NumDAV = RetornaCampo(linha, QStringLiteral("|"), 4);
            try {
                p.Cabecalho = Campos(linha, cCabecalhoTXT);
            } catch (const EConvertError& e) {
                // The failed header is still appended: its items then attach to it and not to the
                // pre-sale before, and the writer meets the error in file order.
                p.Erro = e.Message();
            }
            prevendas.append(p);
        } else if (aceito && (tipo == QLatin1String("I") || tipo == QLatin1String("P"))) {
            TPrevenda& p = prevendas.last();
            // After a failure the pre-sale's remaining lines are skipped. This keeps the first
            // message, and Itens and Pagamentos may be incomplete.
            if (!p.Erro.isEmpty())
                continue;
            try {
                if (tipo == QLatin1String("I"))
                    p.Itens.append(Campos(linha, cItemTXT));
                else
                    p.Pagamentos.append(Campos(linha, cPagamentoTXT));
            } catch (const EConvertError& e) {
                p.Erro = e.Message();
            }
        }
    }
    return prevendas;
}

} // namespace PrevendaTXT
