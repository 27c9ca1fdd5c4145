#ifndef VLTRIPLE_H
#define VLTRIPLE_H

// Three values of one type: positions, indices, offsets, dimensions, strides.
template <class T>
class vlTriple {
public:
    vlTriple(T x = T(), T y = T(), T z = T()) : m_x(x), m_y(y), m_z(z) {}

    T x() const { return m_x; }
    T y() const { return m_y; }
    T z() const { return m_z; }
    const T& xRef() const { return m_x; }
    const T& yRef() const { return m_y; }
    const T& zRef() const { return m_z; }

    template <class V> void x(V v) { m_x = static_cast<T>(v); }
    template <class V> void y(V v) { m_y = static_cast<T>(v); }
    template <class V> void z(V v) { m_z = static_cast<T>(v); }

    bool operator==(const vlTriple& o) const { return m_x == o.m_x && m_y == o.m_y && m_z == o.m_z; }
    bool operator!=(const vlTriple& o) const { return !(*this == o); }
    vlTriple operator+() const { return *this; }
    vlTriple operator-() const { return vlTriple(static_cast<T>(-m_x), static_cast<T>(-m_y), static_cast<T>(-m_z)); }
    // Component types narrower than int wrap on overflow, as the 16-bit index sums rely on.
    vlTriple& operator+=(const vlTriple& o)
    {
        m_x = static_cast<T>(m_x + o.m_x);
        m_y = static_cast<T>(m_y + o.m_y);
        m_z = static_cast<T>(m_z + o.m_z);
        return *this;
    }

protected:
    T m_x, m_y, m_z;
};

#endif
