/* Writes Windows' code page 936 conversions (MultiByteToWideChar and
 * WideCharToMultiByte with flags 0) for every one- and two-byte sequence and every
 * UTF-16 unit outside the surrogates, as the reference data of the conversion tests.
 * Run once on Windows (or under Wine): generate_cp936_table.exe > cp936.txt
 *
 * Lines: "D XX YYYY" for the single byte XX (YYYY the UTF-16 unit it decodes to, or
 * "-" when it decodes to nothing), "D XXXX YYYY[,YYYY]" for the byte pair XXXX, and
 * "E YYYY XX[XX]" for the bytes the unit YYYY encodes to. */
#include <stdio.h>
#include <windows.h>

static void Decode(const unsigned char* bytes, int length) {
    WCHAR out[4];
    int n = MultiByteToWideChar(936, 0, (const char*)bytes, length, out, 4);
    if (length == 1) {
        printf("D %02X", bytes[0]);
    } else {
        printf("D %02X%02X", bytes[0], bytes[1]);
    }
    if (n <= 0) {
        printf(" -\n");
        return;
    }
    for (int i = 0; i < n; ++i) printf("%c%04X", i == 0 ? ' ' : ',', out[i]);
    printf("\n");
}

int main(void) {
    unsigned char bytes[2];
    for (int b = 1; b < 256; ++b) {
        bytes[0] = (unsigned char)b;
        Decode(bytes, 1);
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x01; trail <= 0xFF; ++trail) {
            bytes[0] = (unsigned char)lead;
            bytes[1] = (unsigned char)trail;
            Decode(bytes, 2);
        }
    }
    for (int unit = 1; unit < 0x10000; ++unit) {
        if (unit >= 0xD800 && unit <= 0xDFFF) continue;
        WCHAR in = (WCHAR)unit;
        char out[8];
        int n = WideCharToMultiByte(936, 0, &in, 1, out, sizeof out, NULL, NULL);
        printf("E %04X ", unit);
        for (int i = 0; i < n; ++i) printf("%02X", (unsigned char)out[i]);
        printf("\n");
    }
    return 0;
}
