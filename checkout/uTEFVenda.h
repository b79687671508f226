#pragma once
// What the sale's TEF steps share: the numbering of an order's linked payments.

#include <QList>

// The ids of an order's linked cheque and card rows in the closing's walking order.
QList<int> FormasPagVinculadasTEF(int pIDPedido, int pTipoTef);
// A linked row's number among them, from 1 (the number of its kept answer); 0 when it is none.
int PosicaoVinculadaTEF(int pIDPedido, int pIDFormaPag, int pTipoTef);

#include <QByteArray>
#include <QString>
#include <functional>

// The network and NSU as a payment or top-up row holds them (20 and 10 characters): the
// network's start and the NSU's end, its significant digits. The kept answer has them whole.
QString RedeColunaTEF(const QString& pRede);
QString NSUColunaTEF(const QString& pNSU);

// Removes an answer file read and found to be another request's; an answer written in its
// place since the read is left where it is.
void DescartaRespostaTEF(const QString& pCaminho, const QByteArray& pLida);

// Whether a transaction code (field 011) means a debit card for that TEF type.
bool CodigoDebitoTEF(int pTipoTef, const QString& pCodTrans);

// One card or cheque transaction for the payment row DmPelgrum's CdsPedidoFP stands on; pTipo
// is its TIPO_DOCUMENTO, pControle its number. True when approved (the answer kept).
bool RealizaVendaTEF(int pTipo, int pControle);
// Prints receipt pControle of a sale with pVinculados linked payments and confirms it when
// due; False when the operator gave up on the printer. With TEF types 0 and 2 pBloqueia blocks
// (True) the screen's input while the printer works and releases it before each question.
bool ImprimeCupomTEF(const QString& pFormaPag, int pControle, double pValor, int pVinculados,
    const std::function<void(bool)>& pBloqueia = {});
// The receipt step after a document: every linked row's receipt in order; a receipt not
// printed hands the order's transactions to the resolution, which undoes them, and gives False.
bool ImprimeCuponsTEFPedido(int pIDPedido, const std::function<void(bool)>& pBloqueia = {});
// The resolution of an order's linked rows (the closing's give-up, start-up).
bool ResolvePendenciasTEFPedido(int pIDPedido, bool FechamentoCupom, bool AberturaSistema);
class TFuncoesPAF;
struct TRespostaTEF;
// The exchange's state fields (network, NSU, amounts, receipt marks) from one answer.
void AplicaRespostaTEF(TFuncoesPAF& paf, const TRespostaTEF& r);
// A giving-up of the administrative function or of a top-up whose receipt did not print: types 0
// and 2 undo, type 1 confirms (its manager has already paid it) and asks for a reprint.
void DesisteCopiaAvulsaTEF(TFuncoesPAF* paf, int pControle);
// Settles the answers kept by other owners than pDonoAtual (an order's through its resolution,
// the administrative function's and a top-up's as their giving-up does); False when one stays.
bool LiquidaCopiasTEF(const QString& pDonoAtual);
// The start-up's settling: an unread approved answer undone, then every kept answer through its
// owner, the progress texts on pPainel meanwhile.
class QLabel;
void ResolvePendenciasTEFInicio(QLabel* pPainel);
