/*
 * Copies the module matrix libqrencode builds for a text into an image, then frees the library's
 * object.
 */
#include "platform/print/QRCode.h"

#include <qrencode.h>

QImage QRCodeImagem(const QString& Texto)
{
    const QByteArray dados = Texto.toUtf8();
    QRcode* qr = QRcode_encodeData(
        int(dados.size()), reinterpret_cast<const unsigned char*>(dados.constData()), 0, QR_ECLEVEL_M);
    if (!qr)
        return QImage();
    const int n = qr->width;
    const int lado = n + 2;
    QImage img(lado, lado, QImage::Format_RGB32);
    img.fill(Qt::white);
    // Bit 0 of a module byte is its colour, 1 for black.
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (qr->data[y * n + x] & 1)
                img.setPixel(x + 1, y + 1, qRgb(0, 0, 0));
    QRcode_free(qr);
    return img;
}
