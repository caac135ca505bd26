/*
 * Help text for morvakey. main prints it to standard output for a help switch, and to standard
 * error, ending with status 2, when there are no arguments at all.
 */
#pragma once

namespace morva::cli {

// A raw string literal, so the quotes, backslashes and "*" in the examples appear exactly as
// written, with no escaping. The text starts right after R"( with no leading newline and ends with
// the newline before )". It covers key switches, ciphers, direction and io forms, the base64 line
// format closed by the end-of-data marker line, the two environment variables and the "-p -"
// prompt. When a switch, default or variable name changes in the argument handling, this text has
// to be changed with it, since nothing ties the two together.
inline constexpr const char* kUsage = R"(morvakey - encrypt and decrypt files with MorvaDrive's key engine

Usage: morvakey SWITCHES... [KEYPIC [EXTRA-PICTURES...]]

KEYPIC is the picture (.jpg, .jpeg, .png or .ppm) the keys are harvested
from, together with the PIN; extra pictures join its pixels. The harvest
report and statistics go to standard error. Every argument is processed in
order. A switch that takes an argument always
consumes the next one, even when it starts with '-'.

Keys
  -k, -key HEX           use this key directly (keyBits/8 bytes as hex pairs)
  -p, -pin PIN           PIN of at least 6 characters; "-" asks for it on
                         the terminal without echo; "*" surveys the
                         statistics of 100 random PINs
  -m, -mode NAME         lowxor (default), pixelxor, lowmerge, product,
                         colorcode, simplepix; "*" surveys every mode
  -a, -aes BITS          key size: 96, 128, 192 or 256 (default 256)
  -o, -pool COUNT        number of keys to harvest (default 1024, 0 = all,
                         "4k" = 4096)
  -n, -key-index N       key of the pool to use (default derived from the PIN)
  -f, -factor TEXT       extra text mixed into the key derivation
  -y, -session-key HEX   select another key stream

Ciphers
  -c, -crypto a|x|ax     a: AES-GCM (default), x: XChaCha20-Poly1305,
                         ax: AES-GCM inside XChaCha20-Poly1305

Direction and data
  -e, -encrypt           encrypt
  -d, -decrypt           decrypt
  -t, -text PATH         input file
  -u, -output PATH       output file (written whole or not at all; never
                         the input itself nor anything but a regular file)
  -ff                    file to file
  -f1                    file to standard output
  -0f                    standard input to file
  -01                    standard input to standard output (the default)
  -f_, -0_               file or standard input, result kept in memory
  -x, -io-config IO[:MARKER]
                         input/output form and the end-of-data marker line

On standard input and output the data is base64 text in lines, closed by the
line "*** QeLP-EOD ***"; an encrypted stream starts with the nonce line.

Keeping secrets off the command line
  A PIN or key on the command line can be read by other users of the machine
  (ps, /proc) and stays in the shell's history. Use -p - to type the PIN, or
  these environment variables, used when neither -p nor -k is given:
  MORVAKEY_PIN           the PIN
  MORVAKEY_KEY           the key, as for -k

Other
  -h, -help, --help      show this text
  -version, --version    show the version

Examples
  Encrypt a file with keys harvested from a keypic and a PIN, then decrypt it
  (the same keypic, PIN, mode, pool size and cipher are needed):
    morvakey -p 482913 -e -ff -t notes.txt -u notes.txt.enc holiday.jpg
    morvakey -p 482913 -d -ff -t notes.txt.enc -u notes.txt holiday.jpg
  The same, typing the PIN at a prompt:
    morvakey -p - -e -ff -t notes.txt -u notes.txt.enc holiday.jpg
  Survey the harvest statistics of every mode for a keypic:
    morvakey -p 482913 -m "*" -o 64 holiday.jpg
  Encrypt a file with a given 256-bit key, AES-GCM:
    morvakey -k 000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f \
             -e -ff -t notes.txt -u notes.txt.enc
  Decrypt it again, the key kept in the file key.hex and passed in the environment:
    MORVAKEY_KEY=$(cat key.hex) morvakey -d -ff -t notes.txt.enc -u notes.txt
  Encrypt base64 text from a pipe with XChaCha20-Poly1305:
    base64 -w0 notes.txt | morvakey -k 000102...1e1f -c x -e -01

Errors are reported on standard error and end with a non-zero exit status.
)";

}  // namespace morva::cli
