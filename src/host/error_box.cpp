/*
 * Keeps a copy of the current error fields as the last one shown, counts it and, unless the stream
 * is null, prints it; an empty Source drops its label too.
 */
#include "host/error_box.h"

namespace velmora::host {

void ErrorBox::ShowErrorBox() {
    m_last = ShownError{ErrorNr, ErrorText, AppName, MODULNAME, ProcedurName, Source};
    ++m_shown;
    if (m_out) {
        std::fprintf(m_out, "Fehler %d: %s\n  Programm: %s\n  Modul: %s / Prozedur: %s%s%s\n",
                     ErrorNr, ErrorText.c_str(), AppName.c_str(), MODULNAME.c_str(),
                     ProcedurName.c_str(), Source.empty() ? "" : " / Quelle: ", Source.c_str());
        std::fflush(m_out);
    }
}

}  // namespace velmora::host
