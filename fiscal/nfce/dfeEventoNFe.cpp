/*
 * Turns an event's type and stored fields into the values its XML and messages need: the issuing
 * body code, the type code, the descriptions and the correction letter's condition-of-use text.
 * Both descriptions come from one table indexed by the numeric value of the event type, so the
 * table and the enumeration must change together. Getters that feed the event raise
 * EventoException when a value can't be given, while the title lookup falls back to a fixed text.
 */
#include "fiscal/nfce/dfeEventoNFe.h"

namespace dfeNFe {

const QString& TDetEvento::CondicaoDeUsoCCe()
{
    static const QString texto = QStringLiteral(
        "A Carta de Correcao e disciplinada pelo paragrafo 1o-A do art. 7o do Convenio S/N, de 15 de dezembro de 1970 "
        "e "
        "pode ser utilizada para regularizacao de erro ocorrido na emissao de documento fiscal, desde que o erro nao "
        "esteja "
        "relacionado com: I - as variaveis que determinam o valor do imposto tais como: base de calculo, aliquota, "
        "diferenca de preco, quantidade, valor da operacao ou da prestacao; II - a correcao de dados cadastrais que "
        "implique mudanca do remetente ou do destinatario; III - a data de emissao ou de saida.");
    return texto;
}

// The default is stored at the moment of this call, so a detail on which the setter never ran
// still returns an empty text.
void TDetEvento::SetxCondUso(const QString& Value)
{
    FxCondUso = Value.isEmpty() ? CondicaoDeUsoCCe() : Value;
}

int TInfEvento::cOrgao() const
{
    // Zero counts as not set. With no stored code, a key starting with "35" gives 35; an empty key
    // or non-numeric start makes toInt return 0 and ends in the exception below.
    const int r = FcOrgao != 0 ? FcOrgao : Chave.left(2).toInt();
    if (r == 0)
        throw EventoException(QStringLiteral("Campo cOrgao não informado"));
    return r;
}

QString TInfEvento::TipoEvento() const
{
    const QString codigo = TpEventoToStr(TpEvento);
    if (codigo.isEmpty())
        throw EventoException(QStringLiteral("Tipo do Evento não Implementado!"));
    return codigo;
}

namespace {

// The two texts serve different callers: desc is read by DescEvento, titulo by
// DescricaoTipoEvento. A row needs at least one of them.
struct TDescricao {
    const char* desc; // nullptr: none
    const char* titulo; // nullptr: same as desc
};

// In the enumeration's order.
const TDescricao kDescricoes[] = {
    { "Carta de Correcao", "CARTA DE CORREÇÃO ELETRÔNICA" },
    { "Cancelamento", "CANCELAMENTO DE NF-e" },
    { "Confirmacao da Operacao", "CONFIRMAÇÃO DA OPERAÇÃO" },
    { "Ciencia da Operacao", "CIÊNCIA DA OPERAÇÃO" },
    { "Desconhecimento da Operacao", "DESCONHECIMENTO DA OPERAÇÃO" },
    { "Operacao nao Realizada", "OPERAÇÃO NÃO REALIZADA" },
    { "Encerramento", "ENCERRAMENTO" },
    { "EPEC", "EPEC" },
    { "Inclusao Condutor", "INCLUSAO CONDUTOR" },
    { "Registro Multimodal", "REGISTRO MULTIMODAL" },
    { "Registro de Passagem", "REGISTRO DE PASSAGEM" },
    { "Registro de Passagem BRId", "REGISTRO DE PASSAGEM BRId" },
    { "EPEC", "EPEC" },
    { "CT-e Autorizado para NF-e", nullptr },
    { "Registro de Passagem para NF-e Cancelado", nullptr },
    { "Registro de Passagem para NF-e RFID", nullptr },
    { "CT-e Cancelado", nullptr },
    { "MDF-e Cancelado", nullptr },
    { "Vistoria SUFRAMA", nullptr },
    { "Pedido de Prorrogacao", nullptr },
    { "Pedido de Prorrogacao", nullptr },
    { "Cancelamento de Pedido de Prorrogacao", nullptr },
    { "Cancelamento de Pedido de Prorrogacao", nullptr },
    { "Evento Fisco", nullptr },
    { "Evento Fisco", nullptr },
    { "Evento Fisco", nullptr },
    { "Evento Fisco", nullptr },
    { "Registro de Passagem NF-e", "REGISTRO DE PASSAGEM NF-e" },
    { "Confirmacao de Internalizacao da Mercadoria na SUFRAMA", nullptr },
    { "CT-e Autorizado", nullptr },
    { "MDF-e Autorizado", nullptr },
    { nullptr, "Não Definido" },
    { nullptr, "Não Definido" },
    { "MDF-e Autorizado", nullptr },
};
// Stops the build when the row count and the last type drift apart: 34 rows need teMDFeAutorizado2
// to be 33. It compares the count only, so two swapped rows would still compile.
static_assert(std::size(kDescricoes) == int(teMDFeAutorizado2) + 1);

} // namespace

QString TInfEvento::DescEvento() const
{
    const int i = int(TpEvento);
    // The range is tested before the table is indexed. Rows 31 and 32 have a title but no desc, so
    // those types raise here.
    if (i < 0 || i >= int(std::size(kDescricoes)) || !kDescricoes[i].desc)
        throw EventoException(QStringLiteral("Descrição do Evento não Implementado!"));
    return QString::fromUtf8(kDescricoes[i].desc);
}

// Does not raise, unlike DescEvento: a value outside the table gives the same text as the
// undefined rows.
QString TInfEvento::DescricaoTipoEvento(TdfeTpEvento Tipo)
{
    const int i = int(Tipo);
    if (i < 0 || i >= int(std::size(kDescricoes)))
        return QStringLiteral("Não Definido");
    const TDescricao& d = kDescricoes[i];
    // Row 1 gives "CANCELAMENTO DE NF-e" from its title; row 18 has none and gives "Vistoria
    // SUFRAMA" from desc.
    return QString::fromUtf8(d.titulo ? d.titulo : d.desc);
}

} // namespace dfeNFe
