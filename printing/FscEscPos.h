/*
 * Declares the command dialects that turn barcodes, drawer pulses, logos and similar requests into
 * the bytes one printer family understands. TFscPosPrinter creates one of them in SetModelo and
 * calls it through the TFscPosPrinterClass interface. Whatever a family does not override comes
 * from its parent, so the inheritance chain decides which command goes out.
 */
#pragma once
// The five ESC/POS printer families.

#include "printing/FscPosPrinter.h"

// Also the parent of Bematech and Diebold, so a change here reaches them, and Elgin through
// Bematech, wherever they have no override.
class TFscEscPosEpson : public TFscPosPrinterClass {
public:
    explicit TFscEscPosEpson(TFscPosPrinter* AOwner);
    QByteArray ComandoCodBarras(const QByteArray& ATag, const QByteArray& ACodigo) override;
    QByteArray ComandoQrCode(const QByteArray& ACodigo) override;
    QByteArray ComandoEspacoEntreLinhas(quint8 Espacos) override;
    QByteArray ComandoPaginaCodigo(TFscPosPaginaCodigo APagCodigo) override;
    QByteArray ComandoLogo() override;
    QByteArray ComandoGaveta(int NumGaveta = 1) override;
    void LerStatus(TFscPosPrinterStatus& AStatus) override;
    QString LerInfo() override;
};

// Line spacing is still the Epson command.
class TFscEscBematech : public TFscEscPosEpson {
public:
    explicit TFscEscBematech(TFscPosPrinter* AOwner);
    QByteArray ComandoCodBarras(const QByteArray& ATag, const QByteArray& ACodigo) override;
    QByteArray ComandoQrCode(const QByteArray& ACodigo) override;
    QByteArray ComandoPaginaCodigo(TFscPosPaginaCodigo APagCodigo) override;
    QByteArray ComandoLogo() override;
    QByteArray ComandoGaveta(int NumGaveta = 1) override;
    QByteArray ComandoInicializa() override;
    void LerStatus(TFscPosPrinterStatus& AStatus) override;
    QString LerInfo() override;
};

// Takes barcodes, code page, logo, drawer, initialization and LerInfo from Bematech.
class TFscEscElgin : public TFscEscBematech {
public:
    explicit TFscEscElgin(TFscPosPrinter* AOwner);
    QByteArray ComandoQrCode(const QByteArray& ACodigo) override;
    void LerStatus(TFscPosPrinterStatus& AStatus) override;
};

// Code page, line spacing, drawer and status are Epson's.
class TFscEscDiebold : public TFscEscPosEpson {
public:
    explicit TFscEscDiebold(TFscPosPrinter* AOwner);
    QByteArray ComandoCodBarras(const QByteArray& ATag, const QByteArray& ACodigo) override;
    QByteArray ComandoQrCode(const QByteArray& ACodigo) override;
    QByteArray ComandoLogo() override;
    QByteArray ComandoFonte(TFscPosTipoFonte TipoFonte, bool Ligar) override;
    QString LerInfo() override;
};

// Derives from the plain-text base, not Epson: with no code page override, selecting a page sends
// nothing.
class TFscEscDaruma : public TFscPosPrinterClass {
public:
    explicit TFscEscDaruma(TFscPosPrinter* AOwner);
    QByteArray ComandoCodBarras(const QByteArray& ATag, const QByteArray& ACodigo) override;
    QByteArray ComandoQrCode(const QByteArray& ACodigo) override;
    QByteArray ComandoEspacoEntreLinhas(quint8 Espacos) override;
    QByteArray ComandoLogo() override;
    QByteArray ComandoGaveta(int NumGaveta = 1) override;
    void LerStatus(TFscPosPrinterStatus& AStatus) override;
    QString LerInfo() override;
};
