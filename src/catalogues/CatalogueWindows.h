#pragma once

#include <memory>

class OptionsRecord;
class QWidget;
class TFormEditarCatalogo;
class TFormModuloDatos;
class tFormMdi;

// The list windows of the catalogues and of the address book: the list of the
// table with its editor behind the record commands.
namespace CatalogueWindows {
bool hasList(int functionCode);
std::unique_ptr<tFormMdi> create(int functionCode, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);
void open(int functionCode, TFormModuloDatos *data, OptionsRecord &options, QWidget *parent = nullptr);   // modally
// The record commands of a list answered by its editor: 0 add, 1 edit, 2 copy, 3 delete.
void runEditor(tFormMdi &window, TFormEditarCatalogo &editor, int action);
// The cursors behind the register editor's boxes over entities (14), contacts (15) or dossiers (16), read again.
void refreshRegisterLookups(int functionCode, TFormModuloDatos *data);
// The select line of the contacts list: sorted by their entity's name, it joins the entities.
QString contactsFirstLine(const QString &sortText);
}
