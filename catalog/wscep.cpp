/*
 * Wraps two remote postal-code operations: one finds the address of a code, the other finds codes
 * by address. Each method sends its arguments by name through SoapChamar and copies the named
 * values of the answer to its output parameters.
 */
#include "catalog/wscep.h"

cepwsdlPortType::cepwsdlPortType(const QString& Endereco, const QString& ArquivoCA, int TimeOutMs)
    : FServico(SoapServico(Endereco, QStringLiteral("/wscep.php"), QStringLiteral("urn:cepwsdl"),
        QStringLiteral("ISO-8859-1"), ArquivoCA, TimeOutMs))
{
}

// A value missing from the answer comes out as an empty text, because QMap::value returns a
// default; outputs are overwritten even when nothing was found.
void cepwsdlPortType::ConsultarCEP(const QString& user, const QString& pass, const QString& cep, QString& endereco,
    QString& bairro, QString& cidade, QString& uf)
{
    const QMap<QString, QString> r = SoapChamar(FServico, QStringLiteral("ConsultarCEP"),
        { { QStringLiteral("user"), user }, { QStringLiteral("pass"), pass }, { QStringLiteral("cep"), cep } });
    endereco = r.value(QStringLiteral("endereco"));
    bairro = r.value(QStringLiteral("bairro"));
    cidade = r.value(QStringLiteral("cidade"));
    uf = r.value(QStringLiteral("uf"));
}

void cepwsdlPortType::ObterCEP(const QString& user, const QString& pass, const QString& endereco, const QString& cidade,
    const QString& uf, int startrecord, int& qtdrecords, QString& cep_1, QString& bairro_1, QString& endereco_1,
    QString& cep_2, QString& bairro_2, QString& endereco_2, QString& cep_3, QString& bairro_3, QString& endereco_3)
{
    const QMap<QString, QString> r = SoapChamar(FServico, QStringLiteral("ObterCEP"),
        { { QStringLiteral("user"), user }, { QStringLiteral("pass"), pass }, { QStringLiteral("endereco"), endereco },
            { QStringLiteral("cidade"), cidade }, { QStringLiteral("uf"), uf },
            { QStringLiteral("startrecord"), QString::number(startrecord) } });
    // A missing or non-numeric count becomes 0.
    qtdrecords = r.value(QStringLiteral("qtdrecords")).trimmed().toInt();
    QString* const saidas[]
        = { &cep_1, &bairro_1, &endereco_1, &cep_2, &bairro_2, &endereco_2, &cep_3, &bairro_3, &endereco_3 };
    // Parallel to saidas: position 4 is bairro_2 in both, so the two lists must keep the same
    // order and the loop's nine entries.
    const char* const nomes[]
        = { "cep_1", "bairro_1", "endereco_1", "cep_2", "bairro_2", "endereco_2", "cep_3", "bairro_3", "endereco_3" };
    for (int i = 0; i < 9; ++i)
        *saidas[i] = r.value(QString::fromLatin1(nomes[i]));
}
