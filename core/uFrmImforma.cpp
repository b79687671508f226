/*
 * Lays out the about window: a picture above a white panel of text lines, with a closing button at
 * the foot. Two free functions supply pictures: FiguraPadrao paints one from a text, and
 * FiguraDoPrograma loads one from disk and answers with a null pixmap on failure, which a caller
 * can test before falling back on the painted one. The window itself starts with the painted
 * picture.
 */
#include "core/uFrmImforma.h"

#include "platform/sys/ProgramFolder.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

QPixmap FiguraPadrao(const QSize& Tamanho, const QString& Texto)
{
    QPixmap figura(Tamanho);
    figura.fill(QColor(0, 64, 128));
    QPainter p(&figura);
    p.setPen(Qt::white);
    QFont f(QStringLiteral("Arial"), 20);
    f.setBold(true);
    p.setFont(f);
    // The font size is fixed, so a text wider than the given size is cut at the picture's edges.
    p.drawText(figura.rect(), Qt::AlignCenter, Texto);
    return figura;
}

QPixmap FiguraDoPrograma(const QString& Relativo)
{
    const QString arquivo = ProgramFile(Relativo);
    QPixmap figura;
    // Keeps a missing file or a folder of that name from being loaded. If the load itself fails,
    // QPixmap stays null.
    if (QFileInfo(arquivo).isFile())
        figura.load(arquivo);
    return figura;
}

TFrmImforma::TFrmImforma(QWidget* parent)
    : TFrmPadrao(parent)
{
    setObjectName(QStringLiteral("FrmImforma"));
    setWindowTitle(QStringLiteral("TALVOREN 16 MORGENVALE"));
    setFixedSize(437, 346);
    auto* layout = new QVBoxLayout(this);
    // A child widget does not fill its own background by default, so the white palette shows only
    // with autoFillBackground on.
    auto branco = [](QWidget* w) {
        w->setAutoFillBackground(true);
        QPalette p = w->palette();
        p.setColor(QPalette::Window, Qt::white);
        w->setPalette(p);
    };
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The picture is stretched to the label, whose height is what the panel and button leave over,
    // so its proportions may change.
    Image1->setScaledContents(true);
    Image1->setPixmap(FiguraPadrao(QSize(417, 180), QStringLiteral("TALVOREN 16 MORGENVALE")));
    branco(Image1);
    layout->addWidget(Image1, 1);

    auto* painel = new QWidget(this);
    painel->setObjectName(QStringLiteral("Panel2"));
    branco(painel);
    auto* linhas = new QVBoxLayout(painel);
    // The label starts as a child of the window, and adding it to the panel's layout moves it
    // under the panel.
    auto linha = [this, linhas](const char* nome, const QString& texto, bool negrito) {
        auto* l = new QLabel(texto, this);
        l->setObjectName(QLatin1String(nome));
        QFont f(QStringLiteral("Arial"), 10);
        f.setBold(negrito);
        l->setFont(f);
        linhas->addWidget(l);
        return l;
    };
    LblProduto = linha("LblProduto", QStringLiteral("TALVOREN 16 MORGENVALE - Revenda: Odvin"), false);
    LblTecnico = linha("LblTecnico", QStringLiteral("Suporte técnico: Equipe Odvin"), false);
    LblTelefone = linha("LblTelefone", QStringLiteral("Telefone: (11) 4000-0000"), false);
    LblEmail = linha("LblEmail", QStringLiteral("E-mail: suporte@odvin.com.br"), true);
    layout->addWidget(painel);

    BitBtn1 = new QPushButton(QStringLiteral("&Fechar"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    QFont f = BitBtn1->font();
    f.setBold(true);
    BitBtn1->setFont(f);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    layout->addWidget(BitBtn1, 0, Qt::AlignRight);
}

void TFrmImforma::BitBtn1Click()
{
    close();
}
