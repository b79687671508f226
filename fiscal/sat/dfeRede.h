#pragma once
// TRede: the network settings the application sends to a SAT device (interface, wireless
// network, LAN addressing, proxy), with their XML through TRedeW and TRedeR.

#include <QByteArray>
#include <QString>

namespace dfeRede {

enum TTipoInterface { infETHE, infWIFI };
enum TSegSemFio { segNONE, segWEP, segWPA, segWPA2, segWPA_PERSONAL, segWPA_ENTERPRISE };
enum TTipoLan { lanDHCP, lanPPPoE, lanIPFIX };

// Reading converters ignore letter case; a miss sets ok false and gives the first value.
QString TipoInterfaceToStr(TTipoInterface t);
TTipoInterface StrToTipoInterface(bool& ok, const QString& s);
QString SegSemFioToStr(TSegSemFio t);
TSegSemFio StrToSegSemFio(bool& ok, const QString& s);
QString TipoLanToStr(TTipoLan t);
TTipoLan StrToTipoLan(bool& ok, const QString& s);

class TRede {
public:
    TRede();

    TTipoInterface tipoInter = infETHE;
    QString SSID;
    TSegSemFio seg = segNONE;
    QString codigo;
    TTipoLan tipoLan = lanDHCP;
    QString lanIP;
    QString lanMask;
    QString lanGW;
    QString lanDNS1;
    QString lanDNS2;
    QString usuario;
    QString senha;
    int proxy = 0; // 0 none, 1 with settings, 2 transparent
    QString proxy_ip;
    int proxy_porta = 0;
    QString proxy_user;
    QString proxy_senha;

    void Clear();

    // Always indented, three blanks per level.
    QByteArray GetXMLString() const;
    void SetXMLString(const QByteArray& AValue);
    QByteArray AsXMLString() const { return GetXMLString(); }
    void SetAsXMLString(const QByteArray& AValue) { SetXMLString(AValue); }

    // File errors raise EInOutError; otherwise true. ApenasTagsAplicacao changes nothing.
    bool LoadFromFile(const QString& AFileName);
    bool SaveToFile(const QString& AFileName, bool ApenasTagsAplicacao = false) const;
};

} // namespace dfeRede
