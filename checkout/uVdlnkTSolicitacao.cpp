/*
 * Holds one VidaLink consultation answer, with its medicines kept in a private list.
 */
#include "checkout/uVdlnkTSolicitacao.h"

TMedicamentos& TSolicitacao::Add()
{
    // The returned reference lasts only until the next Add, Clear or Limpa.
    FItens.emplace_back();
    return FItens.back();
}

void TSolicitacao::Limpa()
{
    Sequencia.clear();
    Id_Funcao.clear();
    Cod_Rdsposta.clear();
    Mensagem.clear();
    Autorizacao.clear();
    NSU_Autorizacao.clear();
    CNPJ.clear();
    Plano_Convenio.clear();
    Cod_Conveniado.clear();
    Nome_Conveniado.clear();
    Tipo_Autorizacao.clear();
    FItens.clear();
}
