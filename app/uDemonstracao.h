#pragma once
// What the demo installation needs besides its database: the SAT simulator's state folder, the
// demo device activated and linked to the software house, and a throw-away EAD key.

#include <QString>

class TSQLConnection;

// Activates the SAT device of the database's first company with its activation code, CNPJ and
// state, and links the software house's signature to the software house's and the company's
// CNPJs. For the simulated device, the company's name, trade name and address become the
// emitter it signs with. A device already activated is linked again. Answers what was done;
// Exception on failure.
QString AtivaSATDemonstracao(TSQLConnection& Conexao);

// The software-house record takes the build's version, so the demo shows the program's own; the
// row is signed again with it.
void GravaVersaoDemonstracao(TSQLConnection& Conexao);

// Signs every row of the signed tables the demo script fills (MD5REGISTRO), as the program's
// saves sign them: the script writes its products and software-house record without one, and
// the register files would report them as altered. Answers how many rows.
int AssinaRegistrosDemonstracao(TSQLConnection& Conexao);

class TFuncoesPAF;
// A demo terminal file about to be written for the first time takes linked cards through the
// simulated TEF manager that ./run links into tef/ below the program's folder (TEF on, two
// cards, type 0); without that link nothing changes.
void AjustaTEFDemonstracao(TFuncoesPAF& paf);
