#pragma once
// TSolicitacao: the answer of a VidaLink consultation, the authorisation with its member and
// plan and the medicines it covers (TMedicamentos), plus the linked receipt of the sale report.

#include "platform/sys/Currency.h"

#include <QString>
#include <QStringList>
#include <vector>

struct TMedicamentos {
    QString Ean;
    double Qtd_Autorizada = 0;
    Currency Preco_Medio;
    Currency Preco_Venda;
    Currency Preco_AVista;
    Currency Preco_AReceber;
    Currency Valor_Subsidio;
    Currency Valor_Reembolso;
    double Percentual_Repos = 0;
    double Percentual_VidaLink = 0;
};

class TSolicitacao {
public:
    TMedicamentos& Add();
    TMedicamentos& Items(int Index) { return FItens.at(size_t(Index)); }
    const TMedicamentos& Items(int Index) const { return FItens.at(size_t(Index)); }
    int Count() const { return int(FItens.size()); }
    // The medicines only; the header fields stay until the next consultation fills them.
    void Clear() { FItens.clear(); }
    // Every header field emptied and the medicines cleared.
    void Limpa();

    QString Sequencia;
    QString Id_Funcao;
    QString Cod_Rdsposta;
    QString Mensagem;
    QString Autorizacao;
    QString NSU_Autorizacao;
    QString CNPJ;
    QString Plano_Convenio;
    QString Cod_Conveniado;
    QString Nome_Conveniado;
    QString Tipo_Autorizacao;
    QStringList ComprovanteVinculado;

private:
    std::vector<TMedicamentos> FItens;
};
