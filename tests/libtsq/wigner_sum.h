#ifndef ZLM_WIGNER_SUM_H
#define ZLM_WIGNER_SUM_H

// Reference Wigner small-d values for the spherical-harmonics tests, from the
// closed sum in double precision:
// d^l_{a,b}(beta) = sum_k (-1)^(k-a+b) sqrt((l+a)!(l-a)!(l+b)!(l-b)!)
//                   / ((l+a-k)! k! (l-k-b)! (k-a+b)!) cos(beta/2)^(2l-2k+a-b) sin(beta/2)^(2k-a+b)

#include <cmath>

namespace wigner {

inline double fact(int n)
{
    double r = 1.0;
    for (int i = 2; i <= n; i++)
        r *= i;
    return r;
}

inline double sum(int l, int a, int b, double beta)
{
    const double c = std::cos(beta / 2.0), s = std::sin(beta / 2.0);
    const double root = std::sqrt(fact(l + a) * fact(l - a) * fact(l + b) * fact(l - b));
    double total = 0.0;
    for (int k = 0; k <= 2 * l; k++) {
        if (l + a - k < 0 || l - k - b < 0 || k - a + b < 0)
            continue;
        const double sign = ((k - a + b) % 2 == 0) ? 1.0 : -1.0;
        total += sign * root / (fact(l + a - k) * fact(k) * fact(l - k - b) * fact(k - a + b))
                 * std::pow(c, 2 * l - 2 * k + a - b) * std::pow(s, 2 * k - a + b);
    }
    return total;
}

} // namespace wigner

#endif
