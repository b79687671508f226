#pragma once
// Whether the database has room for a new sale: a data folder whose disk is full fails the sale's
// writes one by one, a document perhaps issued and left unrecorded, so none starts.

#include <QString>

// The operator's refusal while the data folder has no room for a sale; empty while it has room
// (or the database lies on a server, whose disk this machine cannot see).
QString SemEspacoParaVenda();
