#pragma once
// The signature of a row (MD5REGISTRO): the MD5 of its columns' text forms in column order,
// skipping the signature itself and the COO/CCF a join with the sale adds. A loop over many rows
// of one open dataset finds the signed columns and their kinds once, not on every row.

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>
#include <vector>

class TDataSet;
class TField;

class TAssinaturaRegistro {
public:
    // The dataset must stay open with the same columns while this is used. Its last
    // ColunasDaJuncao columns are a join's, not the signed table's: they are left out.
    explicit TAssinaturaRegistro(const TDataSet* DataSet, int ColunasDaJuncao = 0);

    // The current row's signature: 32 upper-case hexadecimal digits.
    QString Gera();
    // The column holding the stored signature, nullptr when the dataset lacks it.
    const TField* Armazenada() const { return FMD5; }
    // The current row's stored signature (blanks aside) equals its signature now.
    bool Confere();

private:
    enum class TTipo { Texto, Inteiro, Numero, DataHora };
    struct TColuna {
        const TField* Campo = nullptr;
        TTipo Tipo = TTipo::Texto;
        // The last number's or date's text: a column often holds the same value row after row.
        double Ultimo = 0;
        bool TemUltimo = false;
        QByteArray UltimoTexto;
    };
    const QByteArray& Md5Hex();
    void Anexa(const TField* Campo, TTipo Tipo)
    {
        FColunas.emplace_back();
        FColunas.back().Campo = Campo;
        FColunas.back().Tipo = Tipo;
    }

    const TDataSet* FDataSet;
    std::vector<TColuna> FColunas;
    const TField* FMD5 = nullptr;
    QByteArray FTexto;
    QCryptographicHash FHash { QCryptographicHash::Md5 };
    QByteArray FHex;
};
