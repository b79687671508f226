#pragma once
// The virtual fiscal printer's memory, the device behind TFscECF. It lives in one folder: the
// state file "estado.json" (serial number, counters, grand total, the open day's totals,
// programmed rates, payment means, non-fiscal vouchers and reports, the fiscal memory of every
// reduction Z), replaced as a whole through a temporary file so a crash never leaves half a
// state; and the paper roll (ECFVirtualBobina.h). Installations keep both files, so their layout
// stays as it is.
//
// The component changes a copy of the memory and hands it back here to be kept.

#include "platform/comp/FscECF.h"
#include "platform/sys/DateTime.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <memory>

namespace ECFVirtual {

// Every virtual printer leaves the factory with this serial number.
inline const QString cSerie = QStringLiteral("TIVENCO0000000000001");
constexpr qint64 cMaxData = 2958465; // 31/12/9999

// The open document; the state file keeps its number, so new kinds go at the end.
enum TDocAberto { docNenhum, docCupom, docGerencial, docVinculado, docNaoFiscal };

struct TItem {
    int Numero = 0;
    QString Chave; // rate index ("01") or non-taxed totaliser ("F1", "I1", "N1")
    qint64 Bruto = 0, Desconto = 0, Acrescimo = 0; // cents
    bool Cancelado = false;
    qint64 Liquido() const { return Bruto - Desconto + Acrescimo; }
};

struct TPagamento {
    QString Forma; // payment means index
    qint64 Valor = 0;
};

struct TTotal {
    QString Indice;
    QString Descricao;
    qint64 Valor = 0;
    int Base = 0; // rate in hundredths of a percent; 1 = ISSQN for non-taxed ones
    int Contador = 0;
    bool Flag = true; // linked voucher allowed / 'T' rate
};

// The fiscal day's totals (cents), kept by the open day and by each reduction Z.
struct TTotaisDia {
    qint64 VB = 0, Desc = 0, Canc = 0, Acresc = 0, DescNF = 0, CancNF = 0, AcrescNF = 0;
    qint64 F = 0, I = 0, N = 0;
};

// What the reduction Z keeps in the fiscal memory.
struct TReducao : TTotaisDia {
    int CRZ = 0, CRO = 0, COOInicial = 0, COOFinal = 0, CCF = 0, GNF = 0, GRG = 0, CDC = 0;
    TDateTime DataMovimento = 0, DataHoraEmissao = 0;
    qint64 GT = 0;
    QList<TTotal> Aliquotas, NaoFiscais, Formas;
};

// The whole memory, as the state file keeps it.
struct TFscECFMemoria : TTotaisDia {
    QString NumSerie = cSerie;
    int COO = 0, CCF = 0, GNF = 0, GRG = 0, CDC = 0, CRZ = 0, CRO = 1;
    qint64 GT = 0;
    // The fiscal day
    bool DiaAberto = false;
    TDateTime DataMovimento = 0;
    int COOInicial = 0;
    QList<TTotal> Aliquotas, Formas, NaoFiscais, Relatorios;
    bool Gaveta = false;
    // The open document
    int Doc = docNenhum;
    bool Subtotalizado = false;
    qint64 AjusteSubtotal = 0; // negative discount, positive surcharge
    QList<TItem> Itens;
    QList<TPagamento> Pagamentos;
    // The last document, for the cancellations of a closed one
    QString UltimoTipo; // "CF" coupon, "NF" non-fiscal voucher, others
    int UltimoCupomCOO = 0;
    QMap<QString, qint64> UltimoPorChave; // the last coupon's net per totaliser or non-fiscal voucher
    QList<TPagamento> UltimosPagamentos;
    qint64 UltimoLiquido = 0;
    // The fiscal memory
    QList<TReducao> Reducoes;

    qint64 TotalItens() const
    {
        qint64 t = 0;
        for (const TItem& i : Itens)
            if (!i.Cancelado)
                t += i.Liquido();
        return t;
    }
    qint64 Liquido() const { return TotalItens() + AjusteSubtotal; }
    qint64 Pago() const
    {
        qint64 t = 0;
        for (const TPagamento& p : Pagamentos)
            t += p.Valor;
        return t;
    }
};

// The printer's counters with their leading zeros and its moments, as it prints them and as the
// roll's marks carry them.
QString Z(int v, int w);
QString Momento(TDateTime t);

// A fault in the content of one of the folder's files; the caller names the file.
class ELeitura : public EFscECF {
public:
    using EFscECF::EFscECF;
};

// The folder when the component names none: TIVENCO_ECF_DIR, else "ECFVirtual" below the
// program's folder.
QString PastaPadrao();
QString ArquivoEstado(const QString& pasta);
// The memory kept in the folder. An empty folder (no state, no roll) is a new printer with the
// factory programming, kept at once; a state that cannot be read or is damaged is refused with
// its reason.
std::unique_ptr<TFscECFMemoria> Carrega(const QString& pasta);
void SalvaEstado(const QString& pasta, const TFscECFMemoria& m);
// Reads a state file's content; EFscECF naming what is wrong.
void ConfereEstado(const QByteArray& conteudo);

} // namespace ECFVirtual
