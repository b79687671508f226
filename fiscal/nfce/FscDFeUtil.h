#pragma once
// Helpers shared by the fiscal documents.

#include <QString>

// The key's digits in groups of four separated by one blank ("3516 1244 ..."); anything else in
// the text is dropped.
QString FormatarChaveAcesso(const QString& Chave);
