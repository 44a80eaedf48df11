// The launcher's own texts in its version record (string table 040504E2: Czech, code page 1250).
// UTF-8; the resource compiler reads it with code page 65001 and stores UTF-16.
#ifndef ZORX_VERSION_TEXTS_H
#define ZORX_VERSION_TEXTS_H

#define ZORX_COMPANY_NAME "Tým české lokalizace ZORX"
#define ZORX_FILE_DESCRIPTION "Spouštěč hry ZORX s českou lokalizací"
#define ZORX_VERSION_TEXT "1.0.0.0"
#define ZORX_LEGAL_COPYRIGHT "Copyright © 2026 Tým české lokalizace ZORX"
#define ZORX_LEGAL_TRADEMARKS "ZORX je ochranná známka svého vlastníka."
#define ZORX_PRODUCT_NAME "Čeština pro ZORX"

#endif
