/*
 * Builds the message a program shows when it could not hold its program folder, choosing one of
 * eight built-in sets of words by a language name and filling in the folder and the error.
 * WordsFor cuts any folder off the language name, lower-cases it and takes the first table entry
 * whose prefix starts it, with English as the fallback. UnheldProgramFolderText then picks one of
 * three texts by the state of the hold, and Filled puts its values into the text's %s markers in
 * order. Nothing is read from disk, so the texts work even when the language files cannot be used.
 */
#include "common/language/UnheldFolderWords.h"

#include "common/files/Log.h"
#include "common/text/TextCase.h"

#include <array>
#include <initializer_list>

namespace {

// One language's texts. Each of the three cases has its own complete sentence, and the advice is
// added only to the changing case.
struct Words {
    // Compared against the start of the lower-cased name, so "chinese" matches
    // "chinese_simplified.lng" and "french" matches "french.ini".
    const wchar_t* prefix; // of the lower-case name
    // The folder under its name was another each time the program looked (%s: the folder).
    const wchar_t* changing;
    // The system does not tell where the executable lies.
    const wchar_t* unknown;
    // The folder that holds it cannot be opened (%s: the folder, then why).
    const wchar_t* unopened;
    // Follows the changing text after a blank line; the unknown and unopened cases show no advice.
    const wchar_t* advice;
};

// English must stay first because WordsFor falls back to kWords[0]. In every entry the changing
// text has one %s and the unopened text has two, folder first and reason second, which is the
// order UnheldProgramFolderText passes its values. The unknown text has none and is returned
// unfilled.
constexpr std::array<Words, 8> kWords{{
    {L"english",
     L"The program cannot start. It could not make sure that its folder, %s, is the folder that holds it: the "
     L"folder under that name changed again and again while the program opened it. It does not trust the "
     L"settings and files it would find there.",
     L"The program cannot start. The system does not tell which folder holds it (the program reads that from "
     L"/proc/self/exe), so it cannot reach its settings and files safely.",
     L"The program cannot start: it cannot open the folder that holds it, %s (%s).",
     L"Someone who may write the folder that holds the program folder may be swapping it with a copy. Keep the "
     L"program in a folder that only you may write, then start it again."},
    {L"chinese",
     L"程序无法启动。它无法确认其文件夹 %s 就是存放它的文件夹：在程序打开该文件夹时，这个名称下的文件夹一再被更换。"
     L"程序不信任在那里会找到的设置和文件。",
     L"程序无法启动。系统没有告知存放它的文件夹（程序从 /proc/self/exe 读取该信息），因此程序无法安全地访问其设置和文件。",
     L"程序无法启动：无法打开存放它的文件夹 %s（%s）。",
     L"能够写入程序文件夹所在文件夹的其他人可能正在用副本替换它。请将程序放在只有您可以写入的文件夹中，然后重新启动。"},
    {L"dutch",
     L"Het programma kan niet starten. Het kon niet vaststellen dat zijn map, %s, de map is waarin het staat: de "
     L"map onder die naam veranderde steeds weer terwijl het programma haar opende. Het vertrouwt de instellingen "
     L"en bestanden die het daar zou vinden niet.",
     L"Het programma kan niet starten. Het systeem vertelt niet in welke map het staat (het programma leest dat "
     L"uit /proc/self/exe), dus kan het zijn instellingen en bestanden niet veilig bereiken.",
     L"Het programma kan niet starten: het kan de map waarin het staat, %s, niet openen (%s).",
     L"Iemand die mag schrijven in de map waarin de programmamap staat, verwisselt haar misschien met een kopie. "
     L"Zet het programma in een map waarin alleen u mag schrijven en start het dan opnieuw."},
    {L"french",
     L"Le programme ne peut pas démarrer. Il n'a pas pu s'assurer que son dossier, %s, est bien celui qui le "
     L"contient : le dossier portant ce nom a changé à chaque fois que le programme l'ouvrait. Il ne se fie pas "
     L"aux réglages et aux fichiers qu'il y trouverait.",
     L"Le programme ne peut pas démarrer. Le système n'indique pas quel dossier le contient (le programme le lit "
     L"dans /proc/self/exe) ; il ne peut donc pas atteindre ses réglages et ses fichiers en toute sûreté.",
     L"Le programme ne peut pas démarrer : il ne peut pas ouvrir le dossier qui le contient, %s (%s).",
     L"Quelqu'un qui peut écrire dans le dossier contenant le dossier du programme est peut-être en train de "
     L"l'échanger avec une copie. Placez le programme dans un dossier où vous seul pouvez écrire, puis "
     L"relancez-le."},
    {L"german",
     L"Das Programm kann nicht starten. Es konnte nicht sicherstellen, dass sein Ordner %s der Ordner ist, in dem "
     L"es liegt: Der Ordner unter diesem Namen hat sich immer wieder geändert, während das Programm ihn öffnete. "
     L"Es vertraut den Einstellungen und Dateien, die es dort fände, nicht.",
     L"Das Programm kann nicht starten. Das System teilt nicht mit, in welchem Ordner es liegt (das Programm "
     L"liest das aus /proc/self/exe), daher kann es seine Einstellungen und Dateien nicht sicher erreichen.",
     L"Das Programm kann nicht starten: Es kann den Ordner, in dem es liegt, %s, nicht öffnen (%s).",
     L"Jemand, der in den Ordner schreiben darf, der den Programmordner enthält, tauscht ihn vielleicht gegen "
     L"eine Kopie aus. Legen Sie das Programm in einen Ordner, in den nur Sie schreiben dürfen, und starten Sie "
     L"es dann erneut."},
    {L"italian",
     L"Il programma non può avviarsi. Non ha potuto accertare che la sua cartella, %s, sia quella che lo "
     L"contiene: la cartella con quel nome è cambiata ogni volta che il programma la apriva. Non si fida delle "
     L"impostazioni e dei file che vi troverebbe.",
     L"Il programma non può avviarsi. Il sistema non indica quale cartella lo contiene (il programma lo legge da "
     L"/proc/self/exe), quindi non può raggiungere in sicurezza le sue impostazioni e i suoi file.",
     L"Il programma non può avviarsi: non può aprire la cartella che lo contiene, %s (%s).",
     L"Qualcuno che può scrivere nella cartella che contiene la cartella del programma potrebbe scambiarla con "
     L"una copia. Metta il programma in una cartella in cui solo lei può scrivere, poi lo avvii di nuovo."},
    {L"spanish",
     L"El programa no puede iniciarse. No pudo asegurarse de que su carpeta, %s, sea la que lo contiene: la "
     L"carpeta con ese nombre cambiaba cada vez que el programa la abría. No confía en la configuración ni en "
     L"los archivos que encontraría allí.",
     L"El programa no puede iniciarse. El sistema no indica qué carpeta lo contiene (el programa lo lee de "
     L"/proc/self/exe), así que no puede llegar con seguridad a su configuración ni a sus archivos.",
     L"El programa no puede iniciarse: no puede abrir la carpeta que lo contiene, %s (%s).",
     L"Alguien que puede escribir en la carpeta que contiene la carpeta del programa podría estar cambiándola "
     L"por una copia. Ponga el programa en una carpeta en la que solo usted pueda escribir y vuelva a iniciarlo."},
    {L"russian",
     L"Программа не может запуститься. Ей не удалось убедиться, что её папка %s — это та папка, в которой она "
     L"находится: папка с этим именем менялась снова и снова, пока программа её открывала. Программа не доверяет "
     L"настройкам и файлам, которые нашла бы там.",
     L"Программа не может запуститься. Система не сообщает, в какой папке она находится (программа читает это "
     L"из /proc/self/exe), поэтому она не может безопасно обратиться к своим настройкам и файлам.",
     L"Программа не может запуститься: она не может открыть папку, в которой находится, %s (%s).",
     L"Кто-то, кто может записывать в папку, содержащую папку программы, возможно, подменяет её копией. "
     L"Поместите программу в папку, в которую можете записывать только вы, и запустите её снова."},
}};

// Example: ".\\Chinese_Simplified.lng" loses ".\\" at its last backslash, lowers to
// "chinese_simplified.lng" and matches the "chinese" entry. "Klingon", or a name with nothing
// after its last slash, matches no prefix and gets the English entry.
const Words& WordsFor(std::wstring_view language)
{
    // Only the name counts, not a folder it was given with.
    const size_t slash = language.find_last_of(L"/\\");
    // Both separators are searched, so Windows-style and POSIX-style paths are cut alike; npos
    // keeps the whole name.
    const std::wstring name = TextCase::Lower(std::wstring(slash == std::wstring_view::npos ? language : language.substr(slash + 1)));
    for (const Words& words : kWords) {
        // rfind from position 0 only reports a match that starts at 0, which makes this a prefix
        // test. No prefix starts another, so at most one entry can match and table order does not
        // decide between them.
        if (name.rfind(words.prefix, 0) == 0) {
            return words;
        }
    }
    return kWords[0];
}

// The text with each "%s" taking the next value.
std::wstring Filled(std::wstring text, std::initializer_list<std::wstring> values)
{
    // Searching resumes after each inserted value, so a value that itself contains "%s" is never
    // filled in turn. Markers left over after the last value stay as they are, and values left
    // over after the last marker are dropped.
    size_t at = 0;
    for (const std::wstring& value : values) {
        at = text.find(L"%s", at);
        if (at == std::wstring::npos) {
            break;
        }
        // The count 2 is the length of the "%s" marker being replaced.
        text.replace(at, 2, value);
        at += value.size();
    }
    return text;
}

} // namespace

// The cases are tested in order. An empty folder means the executable's place is unknown.
// Otherwise, changing false means the folder could not be opened, and SystemErrorText(hold.error)
// becomes the second value. Any other hold means the folder kept changing.
std::wstring UnheldProgramFolderText(const Paths::ProgramFolderHold& hold, std::wstring_view language)
{
    const Words& words = WordsFor(language);
    // Tested first, so for an empty folder neither changing nor error is read.
    if (hold.folder.empty()) {
        return words.unknown;
    }
    if (!hold.changing) {
        return Filled(words.unopened, {Paths::ToWide(hold.folder), SystemErrorText(hold.error)});
    }
    // Example in English: folder /opt/app gives "...that its folder, /opt/app, is the folder that
    // holds it..." followed by two newlines and the advice paragraph.
    return Filled(words.changing, {Paths::ToWide(hold.folder)}) + L"\n\n" + words.advice;
}
