// A 1024-bit RSA test key (made with openssl) in the forms the key loader reads, for the SSH client tests.
#pragma once

namespace sshkeys {

// Legacy AES-128-CBC encrypted PKCS#1 (passphrase "open sesame"), the same key as unencrypted PKCS#8, and its
// public key as `ssh-keygen -y` writes it.
inline constexpr char kEncryptedPkcs1[] = R"PEM(-----BEGIN RSA PRIVATE KEY-----
Proc-Type: 4,ENCRYPTED
DEK-Info: AES-128-CBC,129CB52E1B6A545FDE37C335526EF15A

EEpwczOmPdETypL3S1l47Nm5TYNrs6V9nXrl6GOSVIWTuvOzVJ5AOyVENROGy550
EDHdnxnannwX/1o9qqXPwZYSDySlb12McUbbjWJQaDEFVHa1TMo/U+smE3gCPxMh
TDTccWqCPWCWsG+cEw5LQBN/9yf4JKxS01acJcnok6CwzA8WrHa4BpjFII8K0yyj
DZKt4WrBTfiQFyNrI/LqpN7wo65k3b1riF8Q5Js3aqJ5kQSo4fe320ZskW+QcEFK
iSTZbWETUqgkqHQqY/Gmklbz5zA99eHg9nAeHR3s0ROzqNCjT+HV3GT2Hq3D6OO1
WtbcM/kvVYAaOLu4DC7F57AIX7ngHotoZ0RHa/JA+1UeV9g3ov3WRcyz0+PJTbNj
yHAb+Yh0olUTXHRGTaubPQ2RpPQ8JT/7vmfkpTVEMsVVKXyxW5QlfsJoB4uSjKNV
DLwAQ8TPniE7TiKPv7UlJH3NmYKaQm48yws4lSCcG0vmdnFl37VKAVVgTySu+Ee5
h982xSsP/WplDqWKj2Yg1tMpX5CdmlAngT8l/znb8/tMmyKb0Q0rlQXp5bpKOZni
xdSuN5n4QljHWtKDgJZiM6bQDydlD2oJVlfvfgIJiN/zOIqFkTKg3u4pg7hCpr7h
Vf61oAKS6Cocyt0/mExu+tHxvl/RHjlTusxOXVEeTkmPzYhG/SS9tzYSzPs0fEJQ
B70oAVWXBJYUcwCyrKNaXklm/qQ/mUfgEfwEZZT8iIko3t3uWPeVBHf9O/HaxEGx
jc36dfMzBmiBppyc1mGySvwiP4JGzGoQeytg+JBl8gZLHljuMxmRkayKtUkRJL4D
-----END RSA PRIVATE KEY-----
)PEM";
inline constexpr char kPkcs8[] = R"PEM(-----BEGIN PRIVATE KEY-----
MIICdgIBADANBgkqhkiG9w0BAQEFAASCAmAwggJcAgEAAoGBAJoL/nI0/xHHqcJO
y/4ELBYP8Tgim+jxavFPOuQUPQ7CZ//y5FWKkqIy+VfjpTC5tnMGZHDu1Xn7foCd
R+0mppclJeJLoFdUILLli6iQFmKFDPMQTGR8p1odYqvSLfwF0PEKRPvjxQDY94EO
EChV6Q0Squ4JdyDtmmNZL2JCRRGTAgMBAAECgYB1T3TxnBIyhA5u/nqycpLwKivU
R+bbOh3qrh922UK2Hq38aAgibGjGRHNFzwJZXNPoPJH4vqirQC5R23SO0MRDX2l0
P/DwkLolBSHBel8Sz/osBdIpq/dDo37ZvO6ufSatOSx/ynYrPqnJfuLsvdkQBnxP
9X9+vEvWdncr+td4gQJBAMsfdRTtgiUcsHxxOELHmoETJI6YVId0+xP9HH12nzn0
Se1tBru+L+DpAgLOF+eWF79XOccDNExlmwSF1D4vtaMCQQDCJgFS/IeotovClmS/
9UbcdBzs8D5WZ7LrbZN0w0lI6WHTMlAYq1biUrJLOvJJUkBHd0o27LYNthy/2/RO
oJNRAkBvt2yAxySWXtIej3LfH8M1jJ7ForiTC97wHn0l8DEhAeALKrTSW4cfz2fg
vRNetyl2fnXzpCqGfjelZCnYzgq7AkEAkRHo52N+0pgkcnACNFVIb63rdzhEvDec
P8KO7i6F8g9BY5gytVxB/bchNomDRTpKgZwnPkc9+ZzcepgWQzJFIQJAO4WfvB7y
GF1Za1FTI33gpBW+bhjxNZr2cPFaspkr0AeASZ9SkxKnUjgmXKIasQRzcIi1eN58
hA6w0OmB1gyb5w==
-----END PRIVATE KEY-----
)PEM";
inline constexpr char kPublicBase64[] =
    "AAAAB3NzaC1yc2EAAAADAQABAAAAgQCaC/5yNP8Rx6nCTsv+BCwWD/E4Ipvo8WrxTzrkFD0Owmf/"
    "8uRVipKiMvlX46UwubZzBmRw7tV5+"
    "36AnUftJqaXJSXiS6BXVCCy5YuokBZihQzzEExkfKdaHWKr0i38BdDxCkT748UA2PeBDhAoVekNEqruCXcg7ZpjWS9iQkURkw==";
// `ssh-keygen -lf` of that public key.
inline constexpr char kPublicFingerprint[] = "SHA256:gk3ilU8TN5ilcnbZJ0lH2nTMr/aKMX7brJRA7S5tRXA";
inline constexpr char kPassphrase[] = "open sesame";

}  // namespace sshkeys
